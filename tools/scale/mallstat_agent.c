/* A JVM agent for the scale measurement: samples the process's malloc heap
 * (mallinfo2: bytes in use in all arenas plus mmapped blocks), its resident
 * set and the size of a watched file (a call journal, which tells the phase
 * of the run) every few milliseconds on a plain native thread, and writes
 * the samples and their peaks to the file named in its options when the
 * virtual machine unloads it:
 *   java -agentpath:/path/libmallstat.so=OUT[,INTERVAL_MS[,WATCHED]] ...
 * It loads nothing into the process but itself and makes no JNI call. */
#define _GNU_SOURCE
#include <jni.h>
#include <malloc.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { MAX_SAMPLES = 200000, PATH_ROOM = 4096 };

struct sample {
    long ms;
    unsigned long long heap, rss;
    long long watched;  /* -1: no such file */
};

static char out_path[PATH_ROOM];
static char watched_path[PATH_ROOM];
static long interval_ms = 10;
static struct sample *samples;
static size_t sample_count;
static unsigned long long peak_heap, peak_rss;
static long peak_heap_ms, peak_rss_ms;
static atomic_int stop_flag;
static pthread_t sampler;
static int sampler_started;
static struct timespec start;

static long elapsed_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

static unsigned long long rss_bytes(void) {
    FILE *f = fopen("/proc/self/statm", "r");
    unsigned long long size = 0, resident = 0;
    if (f == NULL) return 0;
    if (fscanf(f, "%llu %llu", &size, &resident) != 2) resident = 0;
    fclose(f);
    return resident * (unsigned long long)sysconf(_SC_PAGESIZE);
}

static void take_sample(void) {
    struct mallinfo2 mi = mallinfo2();
    struct sample s;
    s.ms = elapsed_ms();
    s.heap = (unsigned long long)mi.uordblks + (unsigned long long)mi.hblkhd;
    s.rss = rss_bytes();
    struct stat st;
    s.watched = watched_path[0] != '\0' && stat(watched_path, &st) == 0 ? (long long)st.st_size : -1;
    if (s.heap > peak_heap) {
        peak_heap = s.heap;
        peak_heap_ms = s.ms;
    }
    if (s.rss > peak_rss) {
        peak_rss = s.rss;
        peak_rss_ms = s.ms;
    }
    if (samples != NULL && sample_count < MAX_SAMPLES) samples[sample_count++] = s;
}

static void *sample_loop(void *unused) {
    (void)unused;
    struct timespec pause = {interval_ms / 1000, (interval_ms % 1000) * 1000000L};
    while (!atomic_load(&stop_flag)) {
        take_sample();
        nanosleep(&pause, NULL);
    }
    return NULL;
}

/* The kernel's own high-water mark of the resident set, in kB. */
static long vm_hwm_kb(void) {
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    if (f == NULL) return -1;
    while (fgets(line, sizeof line, f) != NULL)
        if (strncmp(line, "VmHWM:", 6) == 0) kb = strtol(line + 6, NULL, 10);
    fclose(f);
    return kb;
}

static void write_report(void) {
    static int written;
    if (written) return;
    written = 1;
    if (out_path[0] == '\0') return;
    atomic_store(&stop_flag, 1);
    if (sampler_started) pthread_join(sampler, NULL);
    take_sample();
    FILE *f = fopen(out_path, "w");
    if (f == NULL) return;
    fprintf(f, "peak_heap_bytes %llu at_ms %ld\n", peak_heap, peak_heap_ms);
    fprintf(f, "peak_rss_bytes %llu at_ms %ld\n", peak_rss, peak_rss_ms);
    fprintf(f, "vm_hwm_kb %ld\n", vm_hwm_kb());
    if (sample_count > 0) {
        fprintf(f, "first_heap_bytes %llu\n", samples[0].heap);
        fprintf(f, "last_heap_bytes %llu\n", samples[sample_count - 1].heap);
    }
    fprintf(f, "samples %zu interval_ms %ld\n", sample_count, interval_ms);
    for (size_t i = 0; i < sample_count; ++i)
        fprintf(f, "s %ld %llu %llu %lld\n", samples[i].ms, samples[i].heap, samples[i].rss, samples[i].watched);
    fclose(f);
}

JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM *vm, char *options, void *reserved) {
    (void)vm;
    (void)reserved;
    if (options == NULL || options[0] == '\0') {
        fprintf(stderr, "mallstat: give the output file: -agentpath:libmallstat.so=OUT[,INTERVAL_MS[,WATCHED]]\n");
        return 1;
    }
    snprintf(out_path, sizeof out_path, "%s", options);
    char *comma = strchr(out_path, ',');
    if (comma != NULL) {
        *comma = '\0';
        char *rest = comma + 1;
        char *second = strchr(rest, ',');
        if (second != NULL) {
            *second = '\0';
            snprintf(watched_path, sizeof watched_path, "%s", second + 1);
        }
        long ms = strtol(rest, NULL, 10);
        if (ms >= 1 && ms <= 10000) interval_ms = ms;
    }
    clock_gettime(CLOCK_MONOTONIC, &start);
    /* Mapped apart from malloc, so that the agent's own table is not part of
     * the heap it measures. */
    void *table = mmap(NULL, MAX_SAMPLES * sizeof *samples, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    samples = table == MAP_FAILED ? NULL : table;
    take_sample();
    sampler_started = pthread_create(&sampler, NULL, sample_loop, NULL) == 0;
    /* The virtual machine unloads agents when it is destroyed; a process
     * that ends through exit() writes the report from here. */
    atexit(write_report);
    return 0;
}

JNIEXPORT void JNICALL Agent_OnUnload(JavaVM *vm) {
    (void)vm;
    write_report();
}
