/* fizzbuzz: Fizz for multiples of 3, Buzz for 5, FizzBuzz for both. */
int main()
{
  int i;
  for (i = 1; i <= 15; i = i + 1) {
    if (i % 15 == 0) {
      puts("FizzBuzz");
    } else {
      if (i % 3 == 0) {
        puts("Fizz");
      } else {
        if (i % 5 == 0) {
          puts("Buzz");
        } else {
          print(i);
          putch(10);
        }
      }
    }
  }
  return 0;
}
