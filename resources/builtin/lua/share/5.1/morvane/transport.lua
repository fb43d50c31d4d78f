-- HTTP(S) exchanges with the Morvane storage service, and the errors the kcsmv library reads.
--
-- Every request goes to <scheme>://<host>:<port>/mv/<operation>?<parameters> on a connection of
-- its own, with the auth key in "X-Morvane-Auth" and the device text in "X-Morvane-Device".
-- Failures are raised as "<position>: <KIND> <details>", the form the library turns into its
-- error record:
--   SOCKET_ERROR <luasocket or luasec message>   ("connection refused", "timeout", "closed", ...)
--   HTTP_CLIENT_ERROR <status> <message>         (status 400 to 499)
--   HTTP_SERVER_ERROR <status> <message>         (status 500 and above, and any other non-2xx)
--   VALIDATION_ERROR <what>                      (configuration or arguments the script refuses)
-- The kcsmv library cancels a running call by raising an error from its instruction hook; no
-- function here catches errors other than luasocket's own, so that error always gets through.
local socket = require "socket"
local http = require "socket.http"
local ltn12 = require "ltn12"
local url = require "socket.url"
local json = require "dkjson"

local M = {}

local settings = {
  host = nil,
  port = nil,
  scheme = "http",
  auth_key = nil,
  device = nil,
  timeout = 30,
  retries = 0,
  retry_delay = 0,
  debug = false,
  debug_prefix = "",
  ssl = nil, -- { cafile = path } once client_set_ssl enabled it
}

-- Raises a failure of the given kind. Level 1 puts this file's position in front, which the
-- library needs to find the kind word.
function M.fail(kind, details)
  error(kind .. " " .. tostring(details), 1)
end

function M.set_base_url(host, port, scheme)
  scheme = scheme or "http"
  if type(host) ~= "string" or host == "" then
    M.fail("VALIDATION_ERROR", "base url without a host")
  end
  if scheme ~= "http" and scheme ~= "https" then
    M.fail("VALIDATION_ERROR", "unknown scheme " .. tostring(scheme))
  end
  settings.host = host
  settings.scheme = scheme
  settings.port = port or (scheme == "https" and 443 or 80)
end

-- The first two texts are accepted for other services' sign-in and not used here.
function M.set_auth(_, _, key)
  settings.auth_key = key
end

function M.set_device(name, id)
  settings.device = id or name
end

-- The first value is the time-out in seconds of each connect, send and receive; the other three
-- values are not used by this service.
function M.set_socket(timeout)
  if timeout then
    settings.timeout = timeout
  end
end

-- Requests that change nothing (GET) are tried again up to count times after a socket error,
-- delay_ms apart.
function M.set_retry(count, delay_ms)
  settings.retries = math.max(0, count or 0)
  settings.retry_delay = math.max(0, delay_ms or 0) / 1000
end

-- When on, each exchange is traced on standard error, after the text.
function M.set_debug(on, text)
  settings.debug = on and true or false
  settings.debug_prefix = text or ""
end

-- HTTPS connections verify the service's certificate against the CA file when enabled.
function M.set_ssl(on, cafile)
  if not on then
    settings.ssl = nil
    return
  end
  if type(cafile) ~= "string" or cafile == "" then
    M.fail("VALIDATION_ERROR", "ssl without a CA file")
  end
  settings.ssl = { cafile = cafile }
end

-- A cloud path with every byte escaped but letters, digits, "_" and "/".
function M.escape_path(path)
  return (string.gsub(path, "([^A-Za-z0-9_/])", function(c)
    return string.format("%%%02X", string.byte(c))
  end))
end

local function query(params)
  local names = {}
  for name in pairs(params or {}) do
    names[#names + 1] = name
  end
  table.sort(names)
  local parts = {}
  for i, name in ipairs(names) do
    parts[i] = url.escape(name) .. "=" .. url.escape(tostring(params[name]))
  end
  return table.concat(parts, "&")
end

-- Sends and receives wait at most this long at a time, so that the library's instruction hook
-- runs between the waits and a cancel ends a request the service holds at once, not at the
-- time-out.
local WAIT_SLICE = 0.1

-- Whether a send or receive only ran out of its slice: plain sockets say "timeout", TLS ones say
-- "wantread" or "wantwrite" when the slice ended while the TLS layer waited (a TLS write can need
-- a read first).
local function slice_ended(err)
  return err == "timeout" or err == "wantread" or err == "wantwrite"
end

-- The socket with its sends and receives cut into slices of WAIT_SLICE seconds, which together
-- wait no longer than the time-out the caller set; once that is spent the error is "timeout".
-- Every other method is the socket's own.
local function sliced(sock)
  local timeout = settings.timeout
  local wrapper = setmetatable({}, {
    __index = function(_, name)
      local member = sock[name]
      if type(member) ~= "function" then
        return member
      end
      return function(_, ...)
        return member(sock, ...)
      end
    end,
  })
  function wrapper:settimeout(seconds)
    timeout = seconds or timeout
    return sock:settimeout(timeout)
  end
  function wrapper:connect(...)
    sock:settimeout(timeout)
    return sock:connect(...)
  end
  function wrapper:receive(pattern, prefix)
    local give_up = socket.gettime() + timeout
    sock:settimeout(WAIT_SLICE)
    while true do
      local data, err, partial = sock:receive(pattern, prefix)
      if not slice_ended(err) then
        return data, err, partial
      end
      if socket.gettime() >= give_up then
        return data, "timeout", partial
      end
      prefix = partial
    end
  end
  function wrapper:send(data, first, last)
    local give_up = socket.gettime() + timeout
    sock:settimeout(WAIT_SLICE)
    first = first or 1
    while true do
      local sent, err, partial = sock:send(data, first, last)
      if not slice_ended(err) then
        return sent, err, partial
      end
      if socket.gettime() >= give_up then
        return sent, "timeout", partial
      end
      first = partial + 1
    end
  end
  return wrapper
end

local function connector()
  local create = socket.tcp
  if settings.scheme == "https" then
    local https = require "ssl.https"
    https.TIMEOUT = settings.timeout
    local params = { mode = "client", protocol = "any", options = "all", verify = "none" }
    if settings.ssl then
      params.verify = "peer"
      params.cafile = settings.ssl.cafile
    end
    create = https.tcp(params)
  end
  return function()
    local sock, err = create()
    if not sock then
      return nil, err
    end
    return sliced(sock)
  end
end

-- One exchange. The body of a 200 answer goes to sink when one is given; any other answer's
-- body is collected. Returns the status and the collected body, or nil and a socket message.
local exchange = socket.protect(function(method, uri, body, sink)
  http.TIMEOUT = settings.timeout
  local headers = {
    host = settings.host,
    connection = "close",
    ["x-morvane-auth"] = settings.auth_key,
    ["x-morvane-device"] = settings.device,
  }
  if method == "POST" then
    headers["content-length"] = tostring(#(body or ""))
    headers["content-type"] = "application/octet-stream"
  end
  local h = http.open(settings.host, settings.port, connector())
  h:sendrequestline(method, uri)
  h:sendheaders(headers)
  if method == "POST" then
    h:sendbody(headers, ltn12.source.string(body or ""))
  end
  local code, status = h:receivestatusline()
  if not code then
    h:close()
    return nil, "closed"
  end
  local received = h:receiveheaders()
  local chunks = {}
  h:receivebody(received, (code == 200 and sink) or ltn12.sink.table(chunks))
  h:close()
  return code, table.concat(chunks), status
end)

-- Sends the request and returns the status and the answer's body (empty when it went to sink).
-- Socket failures are raised; HTTP statuses are not judged here.
function M.request(method, operation, params, body, sink)
  if not settings.host then
    M.fail("VALIDATION_ERROR", "no base url set")
  end
  local uri = "/mv/" .. operation
  local text = query(params)
  if text ~= "" then
    uri = uri .. "?" .. text
  end
  local attempts = method == "GET" and settings.retries + 1 or 1
  local code, answer
  for attempt = 1, attempts do
    code, answer = exchange(method, uri, body, sink)
    if settings.debug then
      io.stderr:write(string.format("%s%s %s -> %s\n", settings.debug_prefix, method, uri, tostring(code or answer)))
    end
    if code or attempt == attempts then
      break
    end
    socket.sleep(settings.retry_delay)
  end
  if not code then
    M.fail("SOCKET_ERROR", answer)
  end
  return code, answer
end

-- Raises the HTTP error of a status other than 2xx, with the service's message when it sent one.
function M.check(code, text)
  if code >= 200 and code < 300 then
    return
  end
  local document = json.decode(text or "", 1, nil)
  local message = type(document) == "table" and type(document.status) == "table" and document.status.message
  message = type(message) == "string" and message or "no message"
  M.fail(code >= 400 and code < 500 and "HTTP_CLIENT_ERROR" or "HTTP_SERVER_ERROR", code .. " " .. message)
end

-- A request whose answer must succeed; returns its body.
function M.call(method, operation, params, body)
  local code, text = M.request(method, operation, params, body)
  M.check(code, text)
  return text
end

return M
