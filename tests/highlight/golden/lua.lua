-- Word count and reading time for a note body
local M = {}

local WORDS_PER_MINUTE = 200

--[[
  Splits on any run of white space; punctuation stays
  attached to its word.
]]
local function words(text)
  local list = {}
  for w in string.gmatch(text, "%S+") do
    list[#list + 1] = w
  end
  return list
end

function M.stats(body)
  local list = words(body or "")
  local minutes = math.ceil(#list / WORDS_PER_MINUTE)
  return { words = #list, minutes = minutes, empty = #list == 0 }
end

function M.describe(body)
  local s = M.stats(body)
  if s.empty then
    return 'empty note'
  elseif s.minutes <= 1 then
    return s.words .. " words, under a minute"
  else
    return string.format("%d words, about %d minutes", s.words, s.minutes)
  end
end

local cache = setmetatable({}, { __mode = "k" })

function M.cached(note)
  local hit = cache[note]
  if hit == nil then
    hit = M.describe(note.body)
    cache[note] = hit
  end
  return hit
end

--[==[ quick self check ]==]
assert(M.stats("a b  c").words == 3)
assert(M.describe("") == "empty note")
local ratio, mask = 0.5, 0xFF
print(M.describe("one two three\tfour"), ratio ~= 1, mask)
return M
