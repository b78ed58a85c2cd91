package com.corvexa.soak;

import com.corvexa.common.sanutil.PropertyCollection;
import com.corvexa.server.discovery.snia.hbaapi.SHAImplementation;
import java.io.File;
import java.io.IOException;
import java.io.PrintWriter;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.Set;
import java.util.TreeMap;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicLongArray;

/**
 * Soak run of the library in one JVM (run it with -Xcheck:jni, its standard
 * output and error going to the file named by --jvm-log):
 *
 *   java -Xcheck:jni -cp SOAKCLASSES com.corvexa.soak.Soak
 *        --library LIB --conf LIST --san DIR --prepared PREP --jvm-log FILE
 *        [--report FILE] [--probe LIBSOAKPROBE] [--seconds N] [--threads N]
 *        [--interval S] [--fault-ms MS] [--seed N] [--check]
 *
 * DIR holds the simulated vendor libraries (NAME.so and NAME.so.json); LIST
 * is the vendor library list the library reads; PREP is what soak_prepare
 * wrote: the faults (faults.txt), the description each fault makes of each
 * library (NAME/FAULT.json, NAME/clean.json) and the port WWNs and fabric
 * names (names.txt). Worker threads call the six natives at random for N
 * seconds while a fault thread switches faults in and out, at most one per
 * library, by rewriting the descriptions, the list and the Zone Server
 * state files. Every S seconds a line reports the calls and
 * failures per native, the JNI warnings the JVM printed into its log, the
 * resident set, the malloc heap, open descriptors and mapped vendor library
 * copies. --check exits 1 when the counters do not make sense.
 */
public final class Soak {
    static final String[] NATIVES = {"getAdapters", "update", "volumes", "option", "deactivate", "activate"};
    static final String[] WARNING_MARKS = {
        "WARNING in native method", "WARNING: JNI", "FATAL ERROR in native method", "Warning: SIG", "JNI call made",
    };
    static final String[] OPTIONS = {
        "DEBUGLEVEL=0", "DEBUGLEVEL=0", "DEBUGLEVEL=1", "INBANDDISCOVERYSTATE=OFF", "INBANDDISCOVERYSTATE=ON",
        "DEBUGLEVEL=abc", "NOSUCHKEY=1", "=", "DEBUGLEVEL", "",
    };

    // Counters per native.
    final AtomicLongArray calls = new AtomicLongArray(NATIVES.length);
    final AtomicLongArray succeeded = new AtomicLongArray(NATIVES.length);
    final AtomicLongArray failed = new AtomicLongArray(NATIVES.length);
    final AtomicLongArray hostRefused = new AtomicLongArray(NATIVES.length);  // our collection threw: expected
    final AtomicLongArray unexpected = new AtomicLongArray(NATIVES.length);   // another rc, another exception
    final AtomicLong faultSwitches = new AtomicLong();
    final Map<String, Long> faultUses = new TreeMap<>();
    final List<String> unexpectedSamples = new ArrayList<>();

    final Map<String, String> args = new HashMap<>();
    final SHAImplementation sha = new SHAImplementation();
    final List<String> instances = new ArrayList<>();  // names: DIR/NAME.so
    final List<String> portWwns = new ArrayList<>();
    final List<String> fabricNames = new ArrayList<>();
    /** One line of faults.txt: a description fault, or a change of the list (conf) or state file (state). */
    static final class Fault {
        final String name;
        final String kind;
        final String how;

        Fault(String line) {
            String[] w = line.trim().split("\\s+");
            name = w[0];
            kind = w.length > 1 ? w[1] : "description";
            how = w.length > 2 ? w[2] : "";
        }
    }

    final List<Fault> faults = new ArrayList<>();
    // Description texts per library: "clean" and one per description fault.
    final Map<String, Map<String, String>> descriptions = new HashMap<>();
    Path san;
    Path conf;
    volatile boolean stop;
    long startMillis;
    PrintWriter report;

    // JNI warnings found in the JVM's log so far.
    long warnings;
    long logOffset;
    final List<String> warningSamples = new ArrayList<>();
    // Highest descriptor and mapped copy counts seen by the sampler.
    volatile long maxFds;
    volatile long maxMaps;
    boolean probeLoaded;

    public static void main(String[] argv) throws Exception {
        Soak s = new Soak();
        for (int i = 0; i < argv.length; i++) {
            if (!argv[i].startsWith("--")) {
                usage();
            }
            String key = argv[i].substring(2);
            if (key.equals("check")) {
                s.args.put(key, "1");
            } else if (i + 1 < argv.length) {
                s.args.put(key, argv[++i]);
            } else {
                usage();
            }
        }
        for (String required : new String[] {"library", "conf", "san", "prepared", "jvm-log"}) {
            if (!s.args.containsKey(required)) {
                usage();
            }
        }
        System.exit(s.run());
    }

    static void usage() {
        System.err.println("usage: Soak --library LIB --conf LIST --san DIR --prepared DIR --jvm-log FILE "
                           + "[--report FILE] [--probe LIB] [--seconds N] [--threads N] [--interval S] "
                           + "[--fault-ms MS] [--seed N] [--check] [--plant warning,fd,map]");
        System.exit(2);
    }

    long number(String key, long dflt) {
        return args.containsKey(key) ? Long.parseLong(args.get(key)) : dflt;
    }

    int run() throws Exception {
        san = Paths.get(args.get("san"));
        conf = Paths.get(args.get("conf"));
        report = new PrintWriter(args.containsKey("report")
                                     ? Files.newBufferedWriter(Paths.get(args.get("report")), StandardCharsets.UTF_8)
                                     : Files.newBufferedWriter(Paths.get("/dev/stderr")), true);
        readPrepared(Paths.get(args.get("prepared")));
        // The probe first: it sets up the sanitizer symbolizer while no vendor
        // library copy is loaded (see soakprobe.c).
        if (args.containsKey("probe")) {
            System.load(args.get("probe"));
            probeLoaded = true;
        }
        System.load(args.get("library"));
        long seconds = number("seconds", 60);
        int threads = (int) number("threads", 6);
        long interval = number("interval", 10);
        long faultMs = number("fault-ms", 500);
        Random seeds = new Random(number("seed", System.nanoTime()));

        applyFaults(new HashMap<>());
        startMillis = System.currentTimeMillis();
        // One call of each native, then the idle baseline.
        Random warm = new Random(seeds.nextLong());
        for (int n = 0; n < NATIVES.length; n++) {
            call(n, warm);
        }
        long[] idleStart = idleFigures();
        line("start", idleStart);

        List<Thread> workers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            long seed = seeds.nextLong();
            Thread w = new Thread(() -> {
                Random r = new Random(seed);
                while (!stop) {
                    call(r.nextInt(NATIVES.length), r);
                }
            }, "soak-worker-" + t);
            workers.add(w);
        }
        long faultSeed = seeds.nextLong();
        Thread faulter = new Thread(() -> switchFaults(new Random(faultSeed), faultMs), "soak-faults");
        for (Thread w : workers) {
            w.start();
        }
        faulter.start();
        plant(args.getOrDefault("plant", ""));

        long end = startMillis + seconds * 1000;
        long nextReport = System.currentTimeMillis() + interval * 1000;
        while (System.currentTimeMillis() < end) {
            Thread.sleep(Math.min(200, Math.max(1, end - System.currentTimeMillis())));
            sample();
            if (System.currentTimeMillis() >= nextReport) {
                line("run", figures());
                nextReport += interval * 1000;
            }
        }
        stop = true;
        for (Thread w : workers) {
            w.join();
        }
        faulter.join();
        applyFaults(new HashMap<>());
        System.gc();
        long[] idleEnd = idleFigures();
        line("end", idleEnd);
        summary();
        int rc = args.containsKey("check") ? check(idleStart, idleEnd) : 0;
        report.close();
        return rc;
    }

    // Kept open by a planted descriptor leak.
    static final List<Object> planted = new ArrayList<>();

    /**
     * Plants the faults the check must catch (a comma list): "warning" prints
     * a JNI warning line into the JVM's log, "fd" leaves a descriptor open,
     * "map" maps one more copy of a vendor library for good.
     */
    void plant(String what) throws IOException {
        for (String p : what.split(",")) {
            if (p.equals("warning")) {
                System.out.println("WARNING in native method: planted by the soak");
                System.out.flush();
            } else if (p.equals("fd")) {
                planted.add(new RandomAccessFile(conf.toFile(), "r"));
            } else if (p.equals("map")) {
                Path copy = san.resolve("planted.so");
                Files.copy(san.resolve(instances.get(0) + ".so"), copy, StandardCopyOption.REPLACE_EXISTING);
                System.load(copy.toString());
            } else if (!p.isEmpty()) {
                throw new IllegalArgumentException("--plant: unknown fault " + p);
            }
        }
    }

    // ---- natives ----

    void call(int n, Random r) {
        calls.incrementAndGet(n);
        try {
            int rc = invoke(n, r);
            if (rc == 0) {
                succeeded.incrementAndGet(n);
            } else if (rc == -1) {
                failed.incrementAndGet(n);
            } else {
                noteUnexpected(n, "rc=" + rc);
            }
        } catch (HostRefusal e) {
            hostRefused.incrementAndGet(n);
        } catch (Throwable t) {
            noteUnexpected(n, t.toString());
        }
    }

    /** Thrown by the soak's own refusing collection. */
    static final class HostRefusal extends RuntimeException {
        private static final long serialVersionUID = 1L;

        HostRefusal() {
            super("refused by the soak host");
        }
    }

    /** A collection that refuses its n-th and later pairs, as a failing host might. */
    static final class RefusingCollection extends PropertyCollection {
        private final int refuseAt;
        private int seen;

        RefusingCollection(int refuseAt) {
            this.refuseAt = refuseAt;
        }

        @Override
        public void setPropertyValue(String key, String value) {
            if (++seen >= refuseAt) {
                throw new HostRefusal();
            }
            super.setPropertyValue(key, value);
        }
    }

    static PropertyCollection collection(Random r) {
        return r.nextInt(20) == 0 ? new RefusingCollection(1 + r.nextInt(30)) : new PropertyCollection();
    }

    static <T> T pick(List<T> list, Random r) {
        return list.get(r.nextInt(list.size()));
    }

    String portWwn(Random r) {
        int k = r.nextInt(20);
        if (k == 0) {
            return null;
        }
        if (k == 1) {
            return "2100000000000000";
        }
        return pick(portWwns, r);
    }

    String fabricName(Random r) {
        return r.nextInt(20) == 0 ? "0000000000000000" : pick(fabricNames, r);
    }

    int invoke(int n, Random r) {
        switch (n) {
            case 0:
                return sha.getAdaptersNative(new ArrayList<Object>());
            case 1:
                return sha.updateNative(collection(r), collection(r), new Object(), collection(r),
                                        new HashMap<Object, Object>(), portWwn(r));
            case 2:
                return sha.getVolumeAttrs(collection(r));
            case 3:
                return sha.setInbandOptionNative(OPTIONS[r.nextInt(OPTIONS.length)]);
            case 4:
                return sha.setDeactiveZoneSetNative(fabricName(r));
            default:
                return sha.setActiveZoneSetNative(zoneSet(r), new HashMap<Object, Object>());
        }
    }

    List<Object> zoneSet(Random r) {
        List<Object> zones = new ArrayList<>();
        int count = r.nextInt(4);
        for (int z = 0; z < count; z++) {
            List<Object> members = new ArrayList<>();
            members.add(pick(portWwns, r));
            members.add(pick(portWwns, r));
            if (r.nextBoolean()) {
                members.add((1 + r.nextInt(3)) + "~" + r.nextInt(16));
            }
            if (r.nextBoolean()) {
                members.add("^" + Integer.toHexString(0x10000 + r.nextInt(0x10000)));
            }
            zones.add("soak_z" + z);
            zones.add(members);
        }
        return new ArrayList<Object>(Arrays.asList(fabricName(r), "soak_zs" + r.nextInt(5), zones));
    }

    void noteUnexpected(int n, String what) {
        unexpected.incrementAndGet(n);
        synchronized (unexpectedSamples) {
            if (unexpectedSamples.size() < 20) {
                unexpectedSamples.add(NATIVES[n] + ": " + what);
            }
        }
    }

    // ---- faults ----

    void readPrepared(Path prepared) throws IOException {
        File[] libs = san.toFile().listFiles((d, n) -> n.endsWith(".so"));
        if (libs == null || libs.length == 0) {
            throw new IOException("no simulated vendor library in " + san);
        }
        Arrays.sort(libs);
        for (String line : Files.readAllLines(prepared.resolve("faults.txt"))) {
            if (!line.trim().isEmpty()) {
                faults.add(new Fault(line));
            }
        }
        for (File lib : libs) {
            String name = lib.getName().substring(0, lib.getName().length() - 3);
            instances.add(name);
            Map<String, String> texts = new HashMap<>();
            File[] files = prepared.resolve(name).toFile().listFiles((d, n) -> n.endsWith(".json"));
            if (files == null) {
                throw new IOException("nothing prepared for " + name + " in " + prepared);
            }
            for (File f : files) {
                texts.put(f.getName().substring(0, f.getName().length() - 5), read(f.toPath()));
            }
            descriptions.put(name, texts);
        }
        for (String line : Files.readAllLines(prepared.resolve("names.txt"))) {
            String[] w = line.trim().split("\\s+");
            if (w.length == 2 && w[0].equals("port")) {
                portWwns.add(w[1]);
            } else if (w.length == 2 && w[0].equals("fabric")) {
                fabricNames.add(w[1]);
            }
        }
        if (portWwns.isEmpty() || fabricNames.isEmpty()) {
            throw new IOException("no port WWN or fabric name in " + prepared.resolve("names.txt"));
        }
    }

    void switchFaults(Random r, long faultMs) {
        while (!stop) {
            // A third of the time none; otherwise one to three libraries with a fault each.
            Map<String, Fault> active = new HashMap<>();
            if (r.nextInt(3) != 0) {
                List<String> chosen = new ArrayList<>(instances);
                Collections.shuffle(chosen, r);
                int k = 1 + r.nextInt(Math.min(3, chosen.size()));
                for (String name : chosen.subList(0, k)) {
                    active.put(name, pick(faults, r));
                }
            }
            try {
                applyFaults(active);
            } catch (IOException e) {
                noteUnexpected(0, "fault switch: " + e);
            }
            faultSwitches.incrementAndGet();
            try {
                Thread.sleep(faultMs / 2 + r.nextInt((int) Math.max(1, faultMs)));
            } catch (InterruptedException e) {
                return;
            }
        }
    }

    void applyFaults(Map<String, Fault> active) throws IOException {
        StringBuilder list = new StringBuilder();
        for (String name : instances) {
            Fault f = active.get(name);
            if (f != null) {
                synchronized (faultUses) {
                    faultUses.merge(f.name, 1L, Long::sum);
                }
            }
            Map<String, String> texts = descriptions.get(name);
            String text = f != null && texts.containsKey(f.name) ? texts.get(f.name) : texts.get("clean");
            Path lib = san.resolve(name + ".so");
            replace(Paths.get(lib + ".json"), text);
            String stateHow = f != null && f.kind.equals("state") ? f.how : "";
            String confHow = f != null && f.kind.equals("conf") ? f.how : "";
            Path statePath = Paths.get(lib + ".state.json");
            if (stateHow.equals("garbage")) {
                replace(statePath, "{\"fabrics\": {\"x\": [");
            } else if (stateHow.equals("remove")) {
                Files.deleteIfExists(statePath);
            }
            if (confHow.equals("unlisted")) {
                continue;
            }
            if (confHow.equals("garbage_lines")) {
                list.append("# comment\n\n\t\nnoTab ").append(lib).append('\n');
                list.append(name).append("-long").append(new String(new char[300]).replace('\0', 'x'));
                list.append('\t').append(lib).append('\n');
            }
            list.append(name).append('\t').append(confHow.equals("missing_file") ? lib + ".absent" : lib.toString())
                .append('\n');
        }
        replace(conf, list.toString());
    }

    static void replace(Path path, String text) throws IOException {
        Path tmp = Paths.get(path + ".soak-new");
        Files.write(tmp, text.getBytes(StandardCharsets.UTF_8));
        Files.move(tmp, path, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    }

    static String read(Path p) throws IOException {
        return new String(Files.readAllBytes(p), StandardCharsets.UTF_8);
    }

    // ---- figures ----

    static native long mallocInUse();

    long heap() {
        return probeLoaded ? mallocInUse() : -1;
    }

    static long rssKb() {
        try {
            for (String l : Files.readAllLines(Paths.get("/proc/self/status"))) {
                if (l.startsWith("VmRSS:")) {
                    return Long.parseLong(l.replaceAll("[^0-9]", ""));
                }
            }
        } catch (IOException | NumberFormatException e) {
            return -1;
        }
        return -1;
    }

    static long fds() {
        String[] names = new File("/proc/self/fd").list();
        return names == null ? -1 : names.length;
    }

    /**
     * Open descriptors that lead to what the library and its vendor libraries
     * open: the vendor list and the files of the SAN folder. The JVM opens
     * descriptors of its own when it likes (a 32-bit JVM one more during a
     * run), so the check counts only these.
     */
    long sanFds() {
        String[] names = new File("/proc/self/fd").list();
        if (names == null) {
            return -1;
        }
        String prefix = san.toAbsolutePath().toString() + "/";
        String list = conf.toAbsolutePath().toString();
        long n = 0;
        for (String name : names) {
            try {
                String target = Files.readSymbolicLink(Paths.get("/proc/self/fd", name)).toString();
                n += target.startsWith(prefix) || target.startsWith(list) ? 1 : 0;  // " (deleted)" after a replaced list
            } catch (IOException | UnsupportedOperationException e) {
                // closed between the listing and the look
            }
        }
        return n;
    }

    /** Distinct vendor library files of the SAN folder mapped into the process. */
    long mappedCopies() {
        Set<String> files = new HashSet<>();
        String prefix = san.toAbsolutePath().toString() + "/";
        try {
            for (String l : Files.readAllLines(Paths.get("/proc/self/maps"))) {
                int at = l.indexOf(prefix);
                if (at >= 0) {
                    files.add(l.substring(at));
                }
            }
        } catch (IOException e) {
            return -1;
        }
        return files.size();
    }

    /** The lines of /proc/self/maps that map a file of the SAN folder. */
    List<String> mappedLines() {
        List<String> lines = new ArrayList<>();
        String prefix = san.toAbsolutePath().toString() + "/";
        try {
            for (String l : Files.readAllLines(Paths.get("/proc/self/maps"))) {
                if (l.contains(prefix)) {
                    lines.add(l);
                }
            }
        } catch (IOException e) {
            lines.add("cannot read /proc/self/maps: " + e);
        }
        return lines;
    }

    synchronized void sample() {
        maxFds = Math.max(maxFds, fds());
        maxMaps = Math.max(maxMaps, mappedCopies());
        scanLog();
    }

    // New JNI warning lines of the JVM's log since the last scan.
    synchronized void scanLog() {
        try (RandomAccessFile f = new RandomAccessFile(args.get("jvm-log"), "r")) {
            long length = f.length();
            if (length < logOffset) {
                logOffset = 0;
            }
            f.seek(logOffset);
            byte[] chunk = new byte[1 << 16];
            StringBuilder pending = new StringBuilder();
            long consumed = logOffset;
            int got;
            while ((got = f.read(chunk)) > 0) {
                pending.append(new String(chunk, 0, got, StandardCharsets.ISO_8859_1));
                int nl;
                while ((nl = pending.indexOf("\n")) >= 0) {
                    String line = pending.substring(0, nl);
                    pending.delete(0, nl + 1);
                    consumed += nl + 1;
                    for (String mark : WARNING_MARKS) {
                        if (line.contains(mark)) {
                            warnings++;
                            if (warningSamples.size() < 20) {
                                warningSamples.add(line);
                            }
                            break;
                        }
                    }
                }
            }
            logOffset = consumed;
        } catch (IOException e) {
            warningSamples.add("cannot read the JVM log: " + e);
        }
    }

    // rss kB, heap bytes, fds, mapped copies, descriptors into the SAN and the list
    long[] figures() {
        return new long[] {rssKb(), heap(), fds(), mappedCopies(), sanFds()};
    }

    // With no native running: descriptors and mapped copies are the least of
    // a few samples, so that one the JVM opens for a moment is not counted.
    long[] idleFigures() throws InterruptedException {
        sample();
        long[] f = figures();
        for (int i = 0; i < 10; i++) {
            Thread.sleep(20);
            f[2] = Math.min(f[2], fds());
            f[3] = Math.min(f[3], mappedCopies());
            f[4] = Math.min(f[4], sanFds());
        }
        return f;
    }

    static long total(AtomicLongArray a) {
        long t = 0;
        for (int i = 0; i < a.length(); i++) {
            t += a.get(i);
        }
        return t;
    }

    synchronized void line(String phase, long[] f) {
        scanLog();
        StringBuilder b = new StringBuilder();
        b.append(String.format("soak t=%ds %s calls", (System.currentTimeMillis() - startMillis) / 1000, phase));
        for (int n = 0; n < NATIVES.length; n++) {
            b.append(' ').append(NATIVES[n]).append('=').append(calls.get(n));
        }
        b.append(String.format(" | failures=%d refused=%d unexpected=%d warnings=%d | rss=%dkB heap=%dkB fds=%d "
                               + "maps=%d (max fds=%d maps=%d) | faults=%d",
                               total(failed), total(hostRefused), total(unexpected), warnings, f[0],
                               f[1] < 0 ? -1 : f[1] / 1024, f[2], f[3], maxFds, maxMaps, faultSwitches.get()));
        report.println(b);
    }

    void summary() {
        report.println("soak native        calls       rc=0      rc=-1    refused unexpected");
        for (int n = 0; n < NATIVES.length; n++) {
            report.println(String.format("soak %-11s %10d %10d %10d %10d %10d", NATIVES[n], calls.get(n),
                                         succeeded.get(n), failed.get(n), hostRefused.get(n), unexpected.get(n)));
        }
        synchronized (faultUses) {
            report.println("soak fault switches " + faultSwitches.get() + ", faults used " + faultUses.size() + " of "
                           + faults.size() + ": " + faultUses);
        }
        for (String s : unexpectedSamples) {
            report.println("soak unexpected: " + s);
        }
        for (String s : warningSamples) {
            report.println("soak JVM warning: " + s);
        }
    }

    int check(long[] start, long[] end) {
        List<String> problems = new ArrayList<>();
        for (int n = 0; n < NATIVES.length; n++) {
            if (calls.get(n) == 0) {
                problems.add(NATIVES[n] + " was never called");
            }
            if (succeeded.get(n) + failed.get(n) == 0) {
                problems.add(NATIVES[n] + " never returned");
            }
        }
        if (total(unexpected) != 0) {
            problems.add(total(unexpected) + " unexpected results");
        }
        if (warnings != 0) {
            problems.add(warnings + " JNI warnings");
        }
        if (faultSwitches.get() == 0) {
            problems.add("no fault was switched in");
        }
        if (end[4] > start[4]) {
            problems.add("open descriptors grew from " + start[4] + " to " + end[4]
                         + " (those into the SAN folder and the vendor list)");
        }
        if (end[3] > start[3]) {
            problems.add("mapped vendor library copies grew from " + start[3] + " to " + end[3]);
            for (String l : mappedLines()) {
                report.println("soak mapped: " + l);
            }
        }
        if (maxMaps > instances.size()) {
            problems.add(maxMaps + " vendor library copies mapped at once, " + instances.size() + " listed");
        }
        for (String p : problems) {
            report.println("soak check FAILED: " + p);
        }
        if (problems.isEmpty()) {
            report.println("soak check passed");
        }
        return problems.isEmpty() ? 0 : 1;
    }
}
