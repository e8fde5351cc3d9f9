// LD_PRELOAD shim for measuring only: counts, per SDL window, the buffer swaps
// (presents) and the SDL_GetWindowSize calls (the toolkit makes two per
// window per ImGui frame), and writes the totals to $SWAP_COUNT_FILE twice a
// second. The program's own output is unchanged.
#define _GNU_SOURCE
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define SLOTS 32
static struct {
  SDL_Window* window;
  char title[96];
  unsigned long swaps, sizes;
} slots[SLOTS];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t once = PTHREAD_ONCE_INIT;

static int slot_of(SDL_Window* w) {
  for (int i = 0; i < SLOTS; ++i)
    if (slots[i].window == w) return i;
  for (int i = 0; i < SLOTS; ++i)
    if (!slots[i].window) {
      slots[i].window = w;
      slots[i].title[0] = 0;
      return i;
    }
  return -1;
}

static void* writer(void* unused) {
  (void)unused;
  const char* path = getenv("SWAP_COUNT_FILE");
  if (!path) return NULL;
  char tmp[512];
  snprintf(tmp, sizeof tmp, "%s.tmp", path);
  for (;;) {
    usleep(500000);
    FILE* f = fopen(tmp, "w");
    if (!f) continue;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < SLOTS; ++i)
      if (slots[i].window) fprintf(f, "%lu\t%lu\t%s\n", slots[i].swaps, slots[i].sizes, slots[i].title);
    pthread_mutex_unlock(&lock);
    fclose(f);
    rename(tmp, path);
  }
  return NULL;
}

static void start(void) {
  pthread_t t;
  pthread_create(&t, NULL, writer, NULL);
  pthread_detach(t);
}

void SDL_GL_SwapWindow(SDL_Window* window) {
  static void (*real)(SDL_Window*) = NULL;
  if (!real) real = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  pthread_once(&once, start);
  pthread_mutex_lock(&lock);
  int i = slot_of(window);
  if (i >= 0) {
    ++slots[i].swaps;
    const char* t = SDL_GetWindowTitle(window);
    if (t) snprintf(slots[i].title, sizeof slots[i].title, "%s", t);
  }
  pthread_mutex_unlock(&lock);
  real(window);
}

void SDL_GetWindowSize(SDL_Window* window, int* w, int* h) {
  static void (*real)(SDL_Window*, int*, int*) = NULL;
  if (!real) real = (void (*)(SDL_Window*, int*, int*))dlsym(RTLD_NEXT, "SDL_GetWindowSize");
  pthread_once(&once, start);
  pthread_mutex_lock(&lock);
  int i = slot_of(window);
  if (i >= 0) ++slots[i].sizes;
  pthread_mutex_unlock(&lock);
  real(window, w, h);
}

void SDL_DestroyWindow(SDL_Window* window) {
  static void (*real)(SDL_Window*) = NULL;
  if (!real) real = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_DestroyWindow");
  pthread_mutex_lock(&lock);
  // A destroyed window's totals stay; its pointer may be reused by a new one.
  for (int i = 0; i < SLOTS; ++i)
    if (slots[i].window == window) slots[i].window = (SDL_Window*)(~(unsigned long)i);
  pthread_mutex_unlock(&lock);
  real(window);
}
