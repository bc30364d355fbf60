#include <cstdio>

int main() {
    std::puts("kelvarion: seal rendering from the shell");
    return 0;
}
