-- Test authentication for the chat client's token login. A token is valid
-- when it reads "kx:<user>:<system id>"; the client proves it either with
-- "KX-TOKEN" (token, NUL, "player", NUL, system id, NUL) or with PLAIN
-- carrying the token and the system id after the password (authzid, NUL,
-- user, NUL, password, NUL, token, NUL, system id). Staff accounts (the
-- cashier and the other test partners) use plain PLAIN with the configured
-- staff password. Each host offers the mechanisms of its "kx_mechanisms";
-- only KX-TOKEN and PLAIN can succeed, every other choice fails at once.
-- A failure names the mechanism and the received payload in hex, so that a
-- test sees byte for byte what the client sent.

local staff_password = module:get_option_string("kx_staff_password");
local offered = module:get_option_array("kx_mechanisms", { "PLAIN", "KX-TOKEN" });

local function hex(text)
	return (text:gsub(".", function (c) return string.format("%02x", c:byte()); end));
end

-- The user and system id of a valid token, or nil.
local function token_owner(token)
	local user, system = token:match("^kx:([^:%z]+):([^:%z]+)$");
	return user, system;
end

local function split_nul(text)
	local parts = {};
	for part in (text .. "\0"):gmatch("([^%z]*)%z") do
		parts[#parts + 1] = part;
	end
	return parts;
end

local handler = {};
handler.__index = handler;

local function new_handler()
	return setmetatable({}, handler);
end

function handler:clean_clone()
	return new_handler();
end

function handler:mechanisms()
	local set = {};
	for _, name in ipairs(offered) do set[name] = true; end
	return set;
end

function handler:select(mechanism)
	for _, name in ipairs(offered) do
		if name == mechanism then
			self.selected = mechanism;
			return true;
		end
	end
	return false;
end

local function refuse(self, payload)
	return "failure", "not-authorized", self.selected .. " " .. hex(payload or "");
end

local function check_token_login(self, payload)
	local token, player, system, rest = payload:match("^([^%z]*)%z([^%z]*)%z([^%z]*)%z(.*)$");
	if not token or player ~= "player" or rest ~= "" then return refuse(self, payload); end
	local user, owner_system = token_owner(token);
	if not user or owner_system ~= system then return refuse(self, payload); end
	self.username = user;
	return "success";
end

local function check_plain(self, payload)
	local parts = split_nul(payload);
	if #parts == 3 then
		if staff_password and staff_password ~= "" and parts[3] == staff_password and parts[2] ~= "" then
			self.username = parts[2];
			return "success";
		end
		return refuse(self, payload);
	end
	if #parts ~= 5 then return refuse(self, payload); end
	local user, system = token_owner(parts[4]);
	if not user or user ~= parts[2] or system ~= parts[5] then return refuse(self, payload); end
	self.username = user;
	return "success";
end

function handler:process(payload)
	payload = payload or "";
	if self.selected == "KX-TOKEN" then
		return check_token_login(self, payload);
	elseif self.selected == "PLAIN" then
		return check_plain(self, payload);
	end
	return refuse(self, payload);
end

local provider = {};

function provider.test_password() return nil, "token login only"; end
function provider.get_password() return nil, "token login only"; end
function provider.set_password() return nil, "token login only"; end
function provider.user_exists() return true; end
function provider.create_user() return nil, "token login only"; end
function provider.delete_user() return nil, "token login only"; end
function provider.users() return next, {}; end
function provider.get_sasl_handler() return new_handler(); end

module:provides("auth", provider);
