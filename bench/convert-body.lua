-- wrk script: POST /v1/convert with the body held in the file BODY_FILE,
-- keep-alive (wrk's default). Used by bench/worker-hop.sh.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
local file = assert(io.open(assert(os.getenv("BODY_FILE"), "BODY_FILE not set"), "rb"))
wrk.body = file:read("*a")
file:close()
