" morvel: /* */ comments only, and CR LF line ends for a new file (morvel
" counts carriage returns; a file read with LF ends keeps them, and the
" server offers to convert it).
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1
setlocal commentstring=/*\ %s\ */
setlocal comments=s1:/*,mb:*,ex:*/
setlocal cindent cinoptions=
if line('$') == 1 && getline(1) ==# '' && !filereadable(expand('%'))
  setlocal fileformat=dos
endif
let b:undo_ftplugin = 'setlocal commentstring< comments< cindent< cinoptions< fileformat<'
