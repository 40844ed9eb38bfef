// planzoti: practice management for a dental surgery.

int main() {
  return 0;
}
