" morvel syntax: keywords and names are case-insensitive; no escapes in
" strings or character constants; no // comment (it is two divisions).
if exists('b:current_syntax')
  finish
endif
syntax case ignore
" The interpreter's words (src/get_token.cpp, src/stdlibf2.cpp), checked by
" tests/facts_test.cmake.
syntax keyword morvelKeyword if else for do while return end
syntax keyword morvelType int char
syntax keyword morvelBuiltin getche putch puts print getnum
syntax match morvelNumber "\<\d[^ \t\r\n!;,+\-<>'/*%^=()]*"
syntax match morvelString +"[^"\r\n]*"+
syntax match morvelUnclosed +"[^"\r\n]*$+
syntax match morvelCharacter +'[^\r\n]'+
syntax match morvelOperator "[-+*/%=<>!]"
syntax region morvelComment start="/\*" end="\*/" contains=@Spell
syntax match morvelFunction "\<\a[^ \t\r\n!;,+\-<>'/*%^=()]*\ze\s*("

highlight default link morvelKeyword Statement
highlight default link morvelType Type
highlight default link morvelBuiltin Function
highlight default link morvelFunction Identifier
highlight default link morvelNumber Number
highlight default link morvelString String
highlight default link morvelUnclosed Error
highlight default link morvelCharacter Character
highlight default link morvelOperator Operator
highlight default link morvelComment Comment
let b:current_syntax = 'morvel'
