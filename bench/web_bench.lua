-- wrk's requests for bench_web: the JSON views in turn, each connection waiting
-- the given milliseconds between its requests so that the rate is the one asked for
-- (Debian's wrk has no -R).
local paths = {"/api/nodes", "/api/today", "/api/week", "/api/callers",
               "/api/age", "/api/horo", "/api/busy"}
local i = 0
local pause = tonumber(os.getenv("KX_WRK_PAUSE_MS") or "10")

request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i])
end

delay = function()
  return pause
end
