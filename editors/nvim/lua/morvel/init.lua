-- morvel-lsp for Neovim's built-in client (Neovim 0.7 and later):
--   require('morvel').setup({ cmd = { 'morvel-lsp' } })
-- starts one server for every morvel buffer.
local M = {}

local function attach(config, bufnr)
  if vim.lsp.start then  -- Neovim 0.8 and later
    vim.lsp.start(vim.tbl_extend('force', config, { root_dir = vim.fn.getcwd() }), { bufnr = bufnr })
    return
  end
  if not M.client_id or not vim.lsp.get_client_by_id(M.client_id) then
    M.client_id = vim.lsp.start_client(vim.tbl_extend('force', config, { root_dir = vim.fn.getcwd() }))
  end
  if M.client_id then vim.lsp.buf_attach_client(bufnr, M.client_id) end
end

function M.setup(options)
  options = options or {}
  local config = {
    name = 'morvel-lsp',
    cmd = options.cmd or { 'morvel-lsp' },
    on_attach = options.on_attach,
    capabilities = options.capabilities,
  }
  local group = vim.api.nvim_create_augroup('morvel_lsp', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'morvel',
    callback = function(args) attach(config, args.buf) end,
  })
end

return M
