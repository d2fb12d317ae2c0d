/* sum: reads numbers, one per line, until 0 or the end of input. */
int main()
{
  int n, sum, count;
  puts("enter numbers, 0 to finish:");
  n = getnum();
  while (n != 0) {
    sum = sum + n;
    count = count + 1;
    n = getnum();
  }
  print("count");
  print(count);
  print("sum");
  print(sum);
  if (count > 0) {
    print("average");
    print(sum / count);
  }
  putch(10);
  return 0;
}
