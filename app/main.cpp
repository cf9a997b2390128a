// Stand-in entry point until the window and main loop are written.
int main() { return 0; }
