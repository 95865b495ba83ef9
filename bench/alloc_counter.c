/* Preloaded into a program that a benchmark starts (LD_PRELOAD): counts its heap allocations
 * (malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign; operator new comes
 * through malloc) on every thread, and at exit writes the count as one decimal line to the
 * file named by ORLIX_ALLOC_COUNT_FILE. */
#define _GNU_SOURCE
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

static atomic_long g_allocations;

static void Count(void) {
    atomic_fetch_add_explicit(&g_allocations, 1, memory_order_relaxed);
}

void* malloc(size_t n) {
    Count();
    return __libc_malloc(n);
}

void* calloc(size_t n, size_t size) {
    Count();
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t n) {
    Count();
    return __libc_realloc(p, n);
}

void* memalign(size_t alignment, size_t n) {
    Count();
    return __libc_memalign(alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n) {
    Count();
    return __libc_memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n) {
    Count();
    void* p = __libc_memalign(alignment, n);
    if (!p) return 12; /* ENOMEM */
    *out = p;
    return 0;
}

__attribute__((destructor)) static void WriteCount(void) {
    const char* path = getenv("ORLIX_ALLOC_COUNT_FILE");
    if (!path || !*path) return;
    long count = atomic_load(&g_allocations);
    FILE* f = fopen(path, "w");
    if (!f) return;
    fprintf(f, "%ld\n", count);
    fclose(f);
}
