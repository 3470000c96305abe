// Links one window library whole with what it declares it uses, and nothing else.
int main() {
    return 0;
}
