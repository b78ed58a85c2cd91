package com.corvexa.bench;

import com.corvexa.common.sanutil.PropertyCollection;
import com.corvexa.server.discovery.snia.hbaapi.SHAImplementation;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintWriter;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.IntSupplier;
import java.util.function.ToIntFunction;

/**
 * The floor-versus-walk benchmark, in one JVM (tools/bench/run prepares the
 * fabric and runs it, see docs/performance.md):
 *
 * java -cp CLASSES com.corvexa.bench.Bench KEY=VALUE...
 *   library=PATH floor=PATH conf=PATH    the library, the floor library, the library's vendor list
 *   walkconf=PATH                        the list the walks and the activation use
 *   sizes=NAME:WWN,...                   one local port per size
 *   control=WWN                          a port no adapter has
 *   lists=N:PATH,...                     lists of N vendor libraries, for getAdaptersNative
 *   fabric=WWN members=N                 the activation and deactivation: fabric name, zone set members
 *   warmups=N repeats=N results=PATH
 *
 * Per size: one walk into recording collections gives the exact pairs; the
 * floor then publishes those same texts, into the same kind of collection,
 * and the walk and the control walk run again in each repeat, the floor
 * first in even repeats and last in odd ones. ns per pair: floor median /
 * pairs; walk (median walk - median control) / pairs; the same from the
 * thread's CPU time, which a loaded machine disturbs less. The paired ratio
 * is the median of each repeat's own ratio: a slow spell of the machine
 * then weighs on both sides of one ratio rather than on one median.
 * The floor and the walks publish into collections that keep every pair,
 * as the host's do, so that growing them costs the same on both sides;
 * each run starts from a collected heap with fresh collections.
 *
 * getAdaptersNative, setActiveZoneSetNative and setDeactiveZoneSetNative
 * each have a floor of their own: the vendor calls one call of the native
 * made (recorded once by the simulated library's journal) replayed bare
 * through the same vendor libraries' entry points, from loading and
 * registering each library to freeing it. Native and floor alternate as
 * above.
 * Results are lines of words in the results file.
 */
public final class Bench {
    private final SHAImplementation sha = new SHAImplementation();
    private final ThreadMXBean threads = ManagementFactory.getThreadMXBean();
    private final Map<String, String> opt = new HashMap<>();
    private final PrintWriter out;
    private final int warmups;
    private final int repeats;

    private Bench(String[] args) throws IOException {
        for (String a : args) {
            int eq = a.indexOf('=');
            if (eq < 0) {
                throw new IllegalArgumentException("not KEY=VALUE: " + a);
            }
            opt.put(a.substring(0, eq), a.substring(eq + 1));
        }
        out = new PrintWriter(Files.newBufferedWriter(Paths.get(need("results")), StandardCharsets.UTF_8), true);
        warmups = Integer.parseInt(opt.getOrDefault("warmups", "3"));
        repeats = Integer.parseInt(opt.getOrDefault("repeats", "7"));
    }

    private String need(String key) {
        String v = opt.get(key);
        if (v == null) {
            throw new IllegalArgumentException("missing " + key + "=");
        }
        return v;
    }

    public static void main(String[] args) throws Exception {
        Bench b = new Bench(args);
        try {
            b.run();
        } finally {
            b.out.close();
        }
    }

    private void useList(String path) throws IOException {
        Path conf = Paths.get(need("conf"));
        Path tmp = Paths.get(need("conf") + ".bench");
        Files.copy(Paths.get(path), tmp, StandardCopyOption.REPLACE_EXISTING);
        Files.move(tmp, conf, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    }

    private void run() throws Exception {
        System.load(need("library"));
        System.load(need("floor"));
        useList(need("walkconf"));
        int rc = sha.getAdaptersNative(new ArrayList<Object>());
        out.println("getAdapters rc " + rc);
        for (String size : need("sizes").split(",")) {
            String[] w = size.split(":");
            walkSize(w[0], w[1]);
        }
        activation();
        perLibrary();
    }

    private static String micros(long[] nanos) {
        StringBuilder text = new StringBuilder();
        for (long n : nanos) text.append(text.length() == 0 ? "" : ",").append(n / 1000);
        return text.toString();
    }

    private static double median(long[] values) {
        long[] s = values.clone();
        Arrays.sort(s);
        int n = s.length;
        return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2.0;
    }

    // Wall and thread CPU time of every repeat of one measured call; index
    // below 0 is a warm-up and not kept.
    private final class Series {
        final long[] wall = new long[repeats];
        final long[] cpu = new long[repeats];
        int last;

        void run(int index, IntSupplier call) {
            long c0 = threads.getCurrentThreadCpuTime();
            long t0 = System.nanoTime();
            last = call.getAsInt();
            long t1 = System.nanoTime();
            long c1 = threads.getCurrentThreadCpuTime();
            if (index >= 0) {
                wall[index] = t1 - t0;
                cpu[index] = c1 - c0;
            }
        }
    }

    // Collections that keep every pair, as the host's do.
    private static PropertyCollection[] keeping() {
        return new PropertyCollection[] {new PropertyCollection(), new PropertyCollection(), new PropertyCollection()};
    }

    private int update(PropertyCollection[] pc, String wwn) {
        return sha.updateNative(pc[0], pc[1], new Object(), pc[2], new HashMap<Object, Object>(), wwn);
    }

    private static int calls(PropertyCollection[] pc) {
        return pc[0].calls() + pc[1].calls() + pc[2].calls();
    }

    // The pairs of one walk, packed for the floor.
    private static ByteBuffer pack(PropertyCollection[] pc) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        for (int c = 0; c < pc.length; c++) {
            for (String[] p : pc[c].pairs()) {
                bytes.write(c);
                bytes.writeBytes(p[0].getBytes(StandardCharsets.UTF_8));
                bytes.write(0);
                bytes.writeBytes(p[1].getBytes(StandardCharsets.UTF_8));
                bytes.write(0);
            }
        }
        byte[] raw = bytes.toByteArray();
        ByteBuffer direct = ByteBuffer.allocateDirect(raw.length);
        direct.put(raw);
        return direct;
    }

    // One measured run into fresh collections, from a collected heap: the
    // garbage collections within a run then copy and mark only the pairs
    // that run keeps, never those of the run before it, so that the floor
    // and the walk pay for the same. Returns the pairs the run published.
    private int timed(Series series, int index, ToIntFunction<PropertyCollection[]> call) {
        final PropertyCollection[] pc = keeping();
        System.gc();
        series.run(index, () -> call.applyAsInt(pc));
        return calls(pc);
    }

    private void walkSize(String name, String wwn) {
        String control = need("control");
        PropertyCollection[] recorded = keeping();
        int rc = update(recorded, wwn);
        final int pairs = calls(recorded);
        ByteBuffer packed = pack(recorded);
        recorded = null;
        Series floor = new Series();
        Series walk = new Series();
        Series ctl = new Series();
        int walkPairs = -1;
        int controlPairs = -1;
        long heapBefore = 0;
        for (int i = -warmups; i < repeats; i++) {
            if (i == 0) {
                System.gc();
                heapBefore = Floor.mallocHeapBytes();
            }
            final boolean floorFirst = (i & 1) == 0;
            if (floorFirst) timed(floor, i, f -> Floor.publish(f, packed, pairs));
            walkPairs = timed(walk, i, u -> update(u, wwn));
            controlPairs = timed(ctl, i, c -> update(c, control));
            if (!floorFirst) timed(floor, i, f -> Floor.publish(f, packed, pairs));
            rc |= walk.last | ctl.last;
        }
        long heapAfter = Floor.mallocHeapBytes();
        double floorNs = median(floor.wall) / pairs;
        double walkNs = (median(walk.wall) - median(ctl.wall)) / (pairs - controlPairs);
        double floorCpuNs = median(floor.cpu) / pairs;
        double walkCpuNs = (median(walk.cpu) - median(ctl.cpu)) / (pairs - controlPairs);
        out.printf("size %s rc %d pairs %d floor_pairs %d walk_pairs %d control_pairs %d%n", name, rc, pairs,
                   floor.last, walkPairs, controlPairs);
        out.printf("size %s floor_ms %.1f walk_ms %.1f control_ms %.1f%n", name, median(floor.wall) / 1e6,
                   median(walk.wall) / 1e6, median(ctl.wall) / 1e6);
        out.printf("ratio %s floor_ns_per_pair %.1f walk_ns_per_pair %.1f ratio %.2f%n", name, floorNs, walkNs,
                   walkNs / floorNs);
        out.printf("cpu %s floor_cpu_ns_per_pair %.1f walk_cpu_ns_per_pair %.1f cpu_ratio %.2f%n", name, floorCpuNs,
                   walkCpuNs, walkCpuNs / floorCpuNs);
        long[] paired = new long[repeats];
        for (int i = 0; i < repeats; i++) {
            // In millionths, so that the median helper of longs serves.
            double w = (double) (walk.wall[i] - ctl.wall[i]) / (pairs - controlPairs);
            paired[i] = Math.round(1e6 * w / ((double) floor.wall[i] / pairs));
        }
        out.printf("paired %s paired_ratio %.2f%n", name, median(paired) / 1e6);
        // Every repeat's times, so that a run can be read beyond its medians.
        out.printf("repeats %s floor_us %s walk_us %s control_us %s%n", name, micros(floor.wall), micros(walk.wall),
                   micros(ctl.wall));
        out.printf("heap %s malloc_before_bytes %d malloc_after_bytes %d%n", name, heapBefore, heapAfter);
    }

    // [fabric, zone set name, [zone, [members...], ...]] with members WWNs in
    // zones of 30.
    private List<Object> zoneSet(int members) {
        List<Object> zones = new ArrayList<>();
        for (int m = 0; m < members; m += 30) {
            List<Object> list = new ArrayList<>();
            for (int k = m; k < Math.min(members, m + 30); k++) {
                list.add(String.format("%016X", 0x2000000000000000L + k));
            }
            zones.add("zone" + (m / 30));
            zones.add(list);
        }
        List<Object> set = new ArrayList<>();
        set.add(need("fabric"));
        set.add("zsBench");
        set.add(zones);
        return set;
    }

    // The vendor libraries a list names (NAME<tab>PATH lines).
    private static List<String> listed(String conf) throws IOException {
        List<String> out = new ArrayList<>();
        for (String line : Files.readAllLines(Paths.get(conf), StandardCharsets.UTF_8)) {
            String[] w = line.split("\t");
            if (w.length == 2) out.add(w[1]);
        }
        return out;
    }

    private static final String JOURNAL_OFF = "\"journal\":false";
    private static final String JOURNAL_ON = "\"journal\":true";

    // One call of a native with the journals of the list's libraries on,
    // and its vendor calls prepared for the floor's replay; the descriptions
    // are put back as they were (the journal off).
    private long recordReplay(String conf, IntSupplier call) throws IOException {
        List<String> libraries = listed(conf);
        List<String> saved = new ArrayList<>();
        for (String lib : libraries) {
            Path desc = Paths.get(lib + ".json");
            String text = new String(Files.readAllBytes(desc), StandardCharsets.UTF_8);
            if (!text.contains(JOURNAL_OFF)) {
                throw new IllegalStateException(desc + " does not say " + JOURNAL_OFF);
            }
            saved.add(text);
            Files.write(desc, text.replace(JOURNAL_OFF, JOURNAL_ON).getBytes(StandardCharsets.UTF_8));
            Files.deleteIfExists(Paths.get(lib + ".journal"));
        }
        int rc = call.getAsInt();
        String[] journals = new String[libraries.size()];
        for (int i = 0; i < journals.length; i++) {
            Path journal = Paths.get(libraries.get(i) + ".journal");
            journals[i] = Files.exists(journal) ? new String(Files.readAllBytes(journal), StandardCharsets.UTF_8) : "";
            Files.write(Paths.get(libraries.get(i) + ".json"), saved.get(i).getBytes(StandardCharsets.UTF_8));
            Files.deleteIfExists(journal);
        }
        long script = Floor.prepareReplay(libraries.toArray(new String[0]), journals);
        if (rc != 0 || script == 0) {
            Floor.freeReplay(script);
            throw new IllegalStateException("recording the vendor calls: native rc " + rc + ", replay " + script);
        }
        return script;
    }

    // A native against the replay of its vendor calls, alternating; prints
    // one "native" line.
    private int againstFloor(String name, String conf, IntSupplier call) throws IOException {
        useList(conf);
        long script = recordReplay(conf, call);
        Series nat = new Series();
        Series floor = new Series();
        int rc = 0;
        int calls = 0;
        try {
            final IntSupplier replay = () -> Floor.replay(script);
            for (int i = -warmups; i < repeats; i++) {
                final boolean floorFirst = (i & 1) == 0;
                if (floorFirst) floor.run(i, replay);
                nat.run(i, call);
                if (!floorFirst) floor.run(i, replay);
                rc |= nat.last;
                calls = floor.last;
                if (calls < 0) rc = -1;
            }
        } finally {
            Floor.freeReplay(script);
        }
        long[] paired = new long[repeats];
        for (int i = 0; i < repeats; i++) {
            paired[i] = Math.round(1e6 * nat.wall[i] / floor.wall[i]);
        }
        double natUs = median(nat.wall) / 1e3;
        double floorUs = median(floor.wall) / 1e3;
        out.printf("native %s rc %d vendor_calls %d native_us %.1f floor_us %.1f ratio %.2f paired_ratio %.2f%n", name, rc,
                   calls, natUs, floorUs, natUs / floorUs, median(paired) / 1e6);
        out.printf("nrepeats %s native_us %s floor_us %s%n", name, micros(nat.wall), micros(floor.wall));
        return rc;
    }

    private void activation() throws IOException {
        String conf = need("walkconf");
        useList(conf);
        int rc = sha.getAdaptersNative(new ArrayList<Object>());
        int members = Integer.parseInt(opt.getOrDefault("members", "300"));
        List<Object> set = zoneSet(members);
        rc |= againstFloor("activate", conf, () -> sha.setActiveZoneSetNative(set, new HashMap<Object, Object>()));
        String fabric = need("fabric");
        rc |= againstFloor("deactivate", conf, () -> sha.setDeactiveZoneSetNative(fabric));
        out.printf("activate rc %d members %d%n", rc, members);
    }

    private void perLibrary() throws IOException {
        for (String entry : need("lists").split(",")) {
            String[] w = entry.split(":", 2);
            int n = Integer.parseInt(w[0]);
            int[] listed = {0};
            int rc = againstFloor("getAdapters" + n, w[1], () -> {
                List<Object> records = new ArrayList<>();
                int r = sha.getAdaptersNative(records);
                listed[0] = records.size();
                return r;
            });
            out.printf("getAdapters rc %d libraries %d adapters %d%n", rc, n, listed[0]);
        }
    }
}
