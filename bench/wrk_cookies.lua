-- wrk script: GET the URL's path sending one of the cookies of a file (one
-- "name=value" a line), the next one for each request, as returning
-- browsers would; reports like wrk_report.lua.
-- Use: wrk ... -s wrk_cookies.lua URL -- <cookie file>
dofile((debug.getinfo(1, "S").source:match("^@(.*/)") or "./") .. "wrk_report.lua")

local requests = {}
local sent = 0

function init(args)
  for line in io.lines(args[1]) do
    requests[#requests + 1] = wrk.format("GET", wrk.path, { ["Cookie"] = line })
  end
end

function request()
  sent = sent + 1
  return requests[(sent - 1) % #requests + 1]
end
