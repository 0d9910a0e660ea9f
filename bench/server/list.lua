-- ListJobsByStatus(all four states) on a kept-alive connection.
wrk.method = "POST"
wrk.body = "[15]"
wrk.headers["Content-Type"] = "application/json"
