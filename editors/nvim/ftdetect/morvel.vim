" morvel programs: *.mc files. For a .c file, :setfiletype morvel.
autocmd BufRead,BufNewFile *.mc setfiletype morvel
