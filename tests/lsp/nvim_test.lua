-- Neovim's own LSP client against morvel-lsp, headless: opens programs
-- through editors/nvim, waits for the diagnostics, asks for hover,
-- definition, references, rename and completion, fixes the file and sees
-- the diagnostics cleared. Run by nvim_test.sh; exits 0 when all passed.
local server, dir = os.getenv('MORVEL_LSP'), os.getenv('MORVEL_TEST_DIR')
local failures = 0

local function check(ok, what)
  if not ok then
    failures = failures + 1
    io.stderr:write('FAILED: ' .. what .. '\n')
  end
end

local function write(name, lines)
  local path = dir .. '/' .. name
  local file = assert(io.open(path, 'wb'))
  file:write(table.concat(lines, '\r\n') .. '\r\n')
  file:close()
  return path
end

local program = write('scopes.mc', {
  'int total;',                 -- 1
  'int add(int a, int b)',      -- 2
  '{',                          -- 3
  '  int total;',               -- 4
  '  total = a + b;',           -- 5
  '  return total;',            -- 6
  '}',                          -- 7
  'int main()',                 -- 8
  '{',                          -- 9
  '  // a comment morvel does not have', -- 10
  '  TOTAL = add(1, 2);',       -- 11
  '  print(total);',            -- 12
  '  return 0;',                -- 13
  '}',                          -- 14
})

require('morvel').setup({ cmd = { server } })
vim.cmd('edit ' .. program)
local buf = vim.api.nvim_get_current_buf()
check(vim.bo[buf].filetype == 'morvel', 'filetype morvel for .mc, got ' .. vim.bo[buf].filetype)
check(vim.bo[buf].fileformat == 'dos', 'CR LF file read as dos')

-- Diagnostics: the // line is reported, with its id and severity.
check(vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 20), 'diagnostics arrive')
local found
for _, d in ipairs(vim.diagnostic.get(buf)) do
  if d.code == 'line-comment' or (d.user_data and d.user_data.lsp and d.user_data.lsp.code == 'line-comment') then
    found = d
  end
end
check(found ~= nil, 'a line-comment diagnostic: ' .. vim.inspect(vim.diagnostic.get(buf)))
if found then
  check(found.lnum == 9 and found.col == 2, 'at line 10, column 3: ' .. found.lnum .. ':' .. found.col)
  check(found.severity == vim.diagnostic.severity.ERROR, 'an error')
end

local function request(method, line, col, extra)
  vim.api.nvim_win_set_cursor(0, { line, col })
  local params = vim.lsp.util.make_position_params(0, 'utf-16')
  for k, v in pairs(extra or {}) do params[k] = v end
  local replies = vim.lsp.buf_request_sync(buf, method, params, 5000) or {}
  for _, reply in pairs(replies) do
    check(reply.err == nil, method .. ' error: ' .. vim.inspect(reply.err))
    return reply.result
  end
  check(false, method .. ': no reply')
end

-- Hover: the local that hides the global, and a built-in.
local hover = request('textDocument/hover', 5, 3)
local text = hover and hover.contents.value or ''
check(text:find('int total', 1, true) and text:find('local variable of add', 1, true), 'hover local: ' .. text)
hover = request('textDocument/hover', 12, 3)
text = hover and hover.contents.value or ''
check(text:find('one space', 1, true), 'hover print: ' .. text)

-- Definition: TOTAL in main is the global (names are case-insensitive).
local def = request('textDocument/definition', 11, 3)
def = def and (def[1] or def)
check(def and def.range.start.line == 0 and def.range.start.character == 4, 'definition of TOTAL: ' .. vim.inspect(def))

-- References of the global: its declaration, TOTAL and total in main, not add's own.
local refs = request('textDocument/references', 1, 5, { context = { includeDeclaration = true } }) or {}
local lines = {}
for _, r in ipairs(refs) do table.insert(lines, r.range.start.line + 1) end
table.sort(lines)
check(vim.deep_equal(lines, { 1, 11, 12 }), 'references of the global: ' .. vim.inspect(lines))

-- Completion inside add: its parameters and the local, and the built-ins.
local completion = request('textDocument/completion', 6, 2) or {}
local labels = {}
for _, item in ipairs(completion.items or completion) do labels[item.label] = true end
for _, want in ipairs({ 'a', 'b', 'total', 'add', 'main', 'print', 'getnum', 'while' }) do
  check(labels[want], 'completion offers ' .. want)
end

-- Rename add's parameter a through the client, which applies the edit.
vim.api.nvim_win_set_cursor(0, { 5, 10 })
local renamed = request('textDocument/rename', 5, 10, { newName = 'first' })
if renamed then vim.lsp.util.apply_workspace_edit(renamed, 'utf-16') end
check(vim.api.nvim_buf_get_lines(buf, 1, 2, false)[1] == 'int add(int first, int b)', 'rename: parameter list')
check(vim.api.nvim_buf_get_lines(buf, 4, 5, false)[1] == '  total = first + b;', 'rename: use')

-- Fix the file: the comment goes, and the diagnostics are cleared.
vim.api.nvim_buf_set_lines(buf, 9, 10, false, { '  /* a comment morvel has */' })
check(vim.wait(10000, function() return #vim.diagnostic.get(buf) == 0 end, 20),
  'diagnostics cleared: ' .. vim.inspect(vim.diagnostic.get(buf)))

vim.cmd('write')
local saved = assert(io.open(program, 'rb')):read('*a')
check(saved:find('int add(int first, int b)\r\n', 1, true) ~= nil, 'saved with CR LF line ends')

-- A second program in the same server: workspace symbols see both.
local other = write('other.mc', { 'int helper()', '{', '  return 1;', '}' })
vim.cmd('edit ' .. other)
vim.wait(5000, function() return #vim.lsp.get_active_clients() > 0 and vim.lsp.buf_is_attached(0, vim.lsp.get_active_clients()[1].id) end, 20)
local symbols = vim.lsp.buf_request_sync(0, 'workspace/symbol', { query = '' }, 5000) or {}
local names = {}
for _, reply in pairs(symbols) do
  for _, s in ipairs(reply.result or {}) do names[s.name] = true end
end
check(names.helper and names.add and names.total, 'workspace symbols: ' .. vim.inspect(names))

if failures == 0 then
  print('nvim: passed')
  vim.cmd('qall!')
else
  vim.cmd('cquit! 1')
end
