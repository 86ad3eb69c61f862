#include <cstdio>

int main() {
    std::puts("velnari: the game is not built yet");
    return 1;
}
