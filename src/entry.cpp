// The process entry. SDL 1.2 on Linux has no main wrapper, so this stands in
// for one: it calls SDL_main once static construction is done and ends the
// process with SDL_main's result, as SDL's own wrapper does on Windows, so
// that a failure SDL_main returned is never reported as success.
int SDL_main(int argc, char* argv[]);

int main(int argc, char* argv[]) { return SDL_main(argc, argv); }
