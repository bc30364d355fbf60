-- wrk script: a seal designer tab typing (a key every KELVARION_KEY_PAUSE_MS), each request the preview of the
-- company seal whose name has grown by one more character (the names cycle,
-- so that no two requests in a row are the same). The designer's address
-- and token come from the environment (load.sh sets them).
local token = os.getenv("KELVARION_TOKEN")
local origin = os.getenv("KELVARION_ORIGIN")
local name = {"北", "京", "星", "河", "科", "技", "有", "限", "公", "司", "第", "一", "分", "公", "司"}
local typed = 0
-- Milliseconds between a tab's keys (after its last preview came back);
-- 0: as fast as the server answers.
local pause = tonumber(os.getenv("KELVARION_KEY_PAUSE_MS") or "0")

wrk.method = "POST"
wrk.path = "/api/preview?token=" .. token
wrk.headers["Origin"] = origin
wrk.headers["Content-Type"] = "application/json"

request = function()
  typed = typed % #name + 1
  local text = table.concat(name, "", 1, typed)
  local body = '{"seal":{"shape":1,"width":42,"height":42,"borderWidth":1.2,"text1CharWidth":5.5,' ..
    '"text1CharHeight":6.5,"text1Offset":1,"text1ArcAngle":240,"emblem":"star","emblemSize":14},' ..
    '"preset":{"name":"company","fields":{"name":"' .. text .. '","code":"1101080123456"}}}'
  return wrk.format(nil, nil, nil, body)
end

if pause > 0 then
  delay = function() return pause end
end

done = function(summary, latency, requests)
  io.write(string.format("previews: %d in %.1f s (%.0f a second), errors %d\n", summary.requests,
    summary.duration / 1e6, summary.requests / (summary.duration / 1e6),
    summary.errors.status + summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout))
  io.write(string.format("answer time: median %.2f ms, 90%% %.2f ms, 99%% %.2f ms, slowest %.2f ms\n",
    latency:percentile(50) / 1000, latency:percentile(90) / 1000, latency:percentile(99) / 1000, latency.max / 1000))
end
