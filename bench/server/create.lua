-- CreateJob with a record the size the job editor sends.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '[{"RowID":0,"AccNo":"C001","FirstName":"John","Surname":"Smith","Company":"Smith & Sons",' ..
  '"VatNo":"4110007919","Email":"john.smith@mail.example","Address":"11 Long Street\\r\\nCape Town\\r\\n8001",' ..
  '"CellNo":"+27 82 555 0101","Technician":"thandi","FaultDescr":"Laptop does not power on after a storm",' ..
  '"Solution":"","VAT":15,"JobLogged":"2026-12-01T08:30:00","JobStart":"","JobDone":"","JobInvoiced":"",' ..
  '"JobFinalised":"","JobStatus":0,"Notes":"Customer will collect","CreatedOn":0,"CreatedBy":"admin",' ..
  '"EditedOn":0,"EditedBy":"admin"}]'
