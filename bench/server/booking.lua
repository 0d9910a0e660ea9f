-- JobItemService.CreateJobItem: one line of stock item 1 booked on job 1.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '[{"RowID":0,"JobID":1,"StockID":1,"LineNo":0,"Manufact":"","ModelNo":"HD-500","Description":' ..
  '"500 GB laptop drive","SalePrice":650,"SerialNo":"","Quantity":1,"Notes":"","CreatedOn":0,' ..
  '"CreatedBy":"admin","EditedOn":0,"EditedBy":"admin"}]'
