/* Built-ins for compiling a morvel program natively, to compare speed. */
#include <stdio.h>
#include <stdlib.h>
static int print_int(int v) { printf("%d ", v); return 0; }
static int print_str(const char *s) { printf("%s ", s); return 0; }
/* The type of x picks the function at compile time; a string literal matches char *, and an int
   takes the default. */
#define print(x) _Generic((x), char *: print_str, const char *: print_str, default: print_int)(x)
static int putch(int c) { putchar(c & 0xff); return c; }
/* Bytes above 127 come back negative: 200 gives -56. */
static int getche(void) { int c = getchar(); return c == EOF ? -1 : (signed char)c; }
static int getnum(void) { char b[80]; return fgets(b, sizeof b, stdin) ? atoi(b) : 0; }
#define end exit(0)
