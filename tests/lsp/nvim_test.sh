#!/bin/bash
# Runs nvim_test.lua in a headless Neovim with editors/nvim on its runtime
# path and no user configuration. Usage: nvim_test.sh NVIM MORVEL_LSP SOURCE_DIR
set -euo pipefail
nvim=$1 server=$2 source=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export MORVEL_LSP=$server MORVEL_TEST_DIR=$dir XDG_STATE_HOME=$dir XDG_DATA_HOME=$dir HOME=$dir
timeout 120 "$nvim" --headless -u NONE -i NONE -n \
  --cmd "set runtimepath^=$source/editors/nvim" --cmd 'filetype plugin indent on' --cmd 'syntax on' \
  -c "luafile $source/tests/lsp/nvim_test.lua" 2>&1
