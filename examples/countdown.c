/* countdown: counts down from ten, then lifts off. */
int main()
{
  int n;
  n = 10;
  /* print writes a number and one space */
  while (n > 0) {
    print(n);
    n = n - 1;
  }
  /* puts writes a string and a line end */
  puts("liftoff!");
  return 0;
}
