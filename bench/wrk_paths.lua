-- wrk script: each thread sends GET for the paths given after "--" in turn.
-- Use: wrk ... -s wrk_paths.lua URL -- <answers per thread, 0 for no limit> <path>...
-- With a limit a thread stops sending after that many answers; wrk itself
-- still runs for its whole -d. Without one no response hook is set, so wrk
-- runs at full speed.
local requests = {}
local sent = 0

function init(args)
  local limit = tonumber(args[1])
  for i = 2, #args do
    requests[#requests + 1] = wrk.format("GET", args[i])
  end
  if limit > 0 then
    local answered = 0
    response = function()
      answered = answered + 1
      if answered >= limit then
        wrk.thread:stop()
      end
    end
  end
end

function request()
  sent = sent + 1
  return requests[(sent - 1) % #requests + 1]
end

done = function(summary)
  local e = summary.errors
  io.write(string.format("RESULT requests=%d errors=%d\n", summary.requests,
    e.connect + e.read + e.write + e.timeout))
end
