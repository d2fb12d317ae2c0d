" morvel programs: *.mc files (which Vim would otherwise take for m4). For a
" .c file, :set filetype=morvel.
autocmd BufRead,BufNewFile *.mc set filetype=morvel
