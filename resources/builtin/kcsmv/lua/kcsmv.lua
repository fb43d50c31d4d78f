-- The Morvane protocol script: the globals the kcsmv library calls, one per service operation.
--
-- Set-up globals return nothing. Operations return the service's JSON answer and true, or raise
-- one of the errors of morvane.transport. Transfers:
--   upload    api_upload_ex_begin opens an upload of the file's size and CRC-32; each
--             api_upload_ex_next sends the next STEP bytes from the offset the library keeps and
--             hands back the part number as the cursor. The service stores the file when the last
--             part arrives. With the conflict mode "abort" a step drops the upload (and every other
--             unfinished one to the same path) and reports the rest of the file as sent, so that
--             the library's loop ends without storing anything.
--   download  api_download_ex_begin names the file's key; api_download_ex_next writes the bytes
--             from the offset on into the local file, counting each piece with glue first.
-- Upload timestamps ("yyyyMMddHHmmss", the client's local time) travel as seconds since 1970.
local transport = require "morvane.transport"
local json = require "dkjson"

local STEP = 262144

function client_set_base_url(host, port, scheme)
  transport.set_base_url(host, port, scheme)
end

function client_set_auth(first, second, key)
  transport.set_auth(first, second, key)
end

function client_set_device(name, id)
  transport.set_device(name, id)
end

function client_set_socket(timeout)
  transport.set_socket(timeout)
end

function client_set_debug(on, text)
  transport.set_debug(on, text)
end

function client_set_retry(count, delay_ms)
  transport.set_retry(count, delay_ms)
end

function client_set_ssl(on, cafile)
  transport.set_ssl(on, cafile)
end

local function file_size(path)
  local file = io.open(path, "rb")
  if not file then
    transport.fail("VALIDATION_ERROR", "cannot open " .. path)
  end
  local size = file:seek("end")
  file:close()
  return size
end

-- Seconds since 1970 of a "yyyyMMddHHmmss" local time, nil for none.
local function seconds_of(timestamp)
  if timestamp == nil then
    return nil
  end
  local y, mo, d, h, mi, s = string.match(timestamp, "^(%d%d%d%d)(%d%d)(%d%d)(%d%d)(%d%d)(%d%d)$")
  if not y then
    transport.fail("VALIDATION_ERROR", "bad timestamp " .. tostring(timestamp))
  end
  return os.time { year = tonumber(y), month = tonumber(mo), day = tonumber(d), hour = tonumber(h),
                   min = tonumber(mi), sec = tonumber(s) }
end

function api_get_list(path)
  return transport.call("GET", "list", { path = path }), true
end

function api_mkdir(path)
  return transport.call("POST", "mkdir", { path = path }), true
end

function api_delete(path, shred)
  return transport.call("POST", "delete", { path = path, shred = shred and "1" or "0" }), true
end

function api_move(source, destination)
  return transport.call("POST", "move", { from = source, to = destination }), true
end

function api_get_directory_info(path)
  return transport.call("GET", "dirinfo", { path = path }), true
end

function api_get_storage_info()
  return transport.call("GET", "storage"), true
end

-- The whole trash, or one page of it.
function api_trash_get_list(per_page, page)
  local params = per_page and { per_page = per_page, page = page or 1 } or nil
  return transport.call("GET", "trash", params), true
end

-- href as a trash listing gives it; "/" empties the trash.
function api_trash_delete(href)
  return transport.call("POST", "trash/delete", { href = href }), true
end

function api_trash_restore(href)
  return transport.call("POST", "trash/restore", { href = href }), true
end

function helper_get_escaped_path_length(path)
  return #transport.escape_path(path)
end

function api_upload_ex_begin(local_path, cloud_path, device_id, checksum, range)
  local size = tonumber(string.match(range or "", "^%d+%-%d+/(%d+)$"))
  if not size then
    transport.fail("VALIDATION_ERROR", "bad content range " .. tostring(range))
  end
  local params = { path = cloud_path, size = size, chksum = checksum, device = device_id }
  return transport.call("POST", "upload/begin", params), true
end

function api_upload_ex_next(local_path, cloud_path, device_id, key, offset, cursor, mode, timestamp)
  local total = file_size(local_path)
  if mode == "abort" then
    local text = transport.call("POST", "upload/abort", { key = key })
    return cursor, math.max(0, total - offset), text, true
  end
  if offset >= total then
    transport.fail("VALIDATION_ERROR", "nothing left to send at " .. offset)
  end
  local file = io.open(local_path, "rb")
  file:seek("set", offset)
  local part = file:read(STEP)
  file:close()
  local params = { key = key, offset = offset, mtime = seconds_of(timestamp) }
  local text = transport.call("POST", "upload/part", params, part)
  return cursor + 1, #part, text, true
end

function api_download_ex_begin(cloud_path)
  return transport.call("GET", "download/begin", { path = cloud_path }), true
end

-- The file is opened once the service answers with the bytes, so that a refused download leaves
-- the local file as it was. Each piece is counted before it is written: a piece past the size the
-- library was given fails the download, with nothing written past that size. A piece the disk
-- does not take (a full disk, a file too large) fails the download.
function api_download_ex_next(cloud_path, local_path, file_key, offset)
  local file
  -- Fails after closing the file, which would otherwise stay open until collected.
  local function fail(details)
    if file then
      file:close()
    end
    transport.fail("VALIDATION_ERROR", details)
  end
  local function failed_writing(reason)
    fail("cannot write " .. local_path .. ": " .. tostring(reason))
  end
  local function open()
    local reason
    file, reason = io.open(local_path, offset > 0 and "r+b" or "wb")
    if not file then
      failed_writing(reason)
    end
    file:seek("set", offset)
  end
  local function sink(chunk)
    if chunk then
      if not file then
        open()
      end
      local counted, total = glue.on_downloaded_step(#chunk)
      if not counted then
        fail(string.format("the service sent more than the %.0f bytes of the file", total))
      end
      local written, reason = file:write(chunk)
      if not written then
        failed_writing(reason)
      end
    end
    return 1
  end
  local code, text = transport.request("GET", "download", { key = file_key, offset = offset }, nil, sink)
  transport.check(code, text)
  if not file then
    open()
  end
  local closed, reason = file:close()
  file = nil
  if not closed then
    failed_writing(reason)
  end
  return json.encode { resultCode = 0, status = { statusCode = 200 }, filekey = file_key }, true
end

-- The single-call transfers: the same exchanges run to the end in one call.
function api_upload(local_path, cloud_path, timestamp)
  local size = file_size(local_path)
  local file = io.open(local_path, "rb")
  local crc, _ = 0, nil
  for piece in function() return file:read(STEP) end do
    _, crc = glue.checksum(piece, #piece, crc)
  end
  file:close()
  local range = "0-0/" .. size
  local begun = api_upload_ex_begin(local_path, cloud_path, "", string.format("%08x", crc), range)
  local key = json.decode(begun).contentkey
  if size == 0 then
    return transport.call("POST", "upload/part", { key = key, offset = 0, mtime = seconds_of(timestamp) }, ""), true
  end
  local offset, cursor, sent, text = 0, 0, 0, nil
  while offset < size do
    cursor, sent, text = api_upload_ex_next(local_path, cloud_path, "", key, offset, cursor, "overwrite", timestamp)
    offset = offset + sent
  end
  return text, true
end

function api_download(cloud_path, local_path)
  local begun = api_download_ex_begin(cloud_path)
  return api_download_ex_next(cloud_path, local_path, json.decode(begun).filekey, 0)
end

-- The file's bytes in a temporary file, whose path the library reads and deletes. The service
-- keeps one size of thumbnail, so the size is not sent.
function api_download_thumbnail(path)
  local temporary = os.tmpname()
  api_download(path, temporary)
  return temporary, true
end
