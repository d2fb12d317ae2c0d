int main()
{
  int z;
  puts("before");
  print(10 / z);
  return 0;
}
