package com.corvexa.test;

import com.corvexa.common.sanutil.PropertyCollection;
import com.corvexa.server.discovery.snia.hbaapi.SHAImplementation;
import java.io.IOException;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.CountDownLatch;

/**
 * Plays the host for end-to-end runs:
 * java -Xcheck:jni -cp CLASSES com.corvexa.test.HostDriver LIBRARY SCRIPT RESULTS
 *
 * Loads LIBRARY with System.load, runs the commands of SCRIPT (one a line;
 * blank lines and lines starting with '#' are skipped) and writes what they
 * returned to RESULTS. The library's own trace goes to stdout; this program
 * writes nothing there. One fabric report map serves the whole run.
 *
 * Commands and their results ("-" stands for a null string argument):
 *   getAdapters                 getAdapters rc=N, then "  [i] text" per list element
 *   update WWN|-                update rc=N, then "  A k=v", "  P k=v", "  L k=v" (publishing order)
 *   throwing-update N WWN|-     as update, the adapter collection throwing from its N-th call;
 *                               the header is "update rc=N exception=CLASS|none"
 *   map                         map, then "  M key=String.valueOf(value)" sorted by key
 *   volumes                     volumes rc=N, then "  V k=v"
 *   option TEXT|-               option rc=N (TEXT is the rest of the line)
 *   deactivate FABRIC|-         deactivate rc=N
 *   activate F|- NAME|- [ZONE=M1,M2...]...
 *                               activate rc=N; the host list is [F, NAME, [ZONE, [M1, M2], ...]],
 *                               "-" giving a null element and missing words a shorter list
 *   parallel CMD1 ;; CMD2       parallel, then for each command, as it completes,
 *                               "  t=START..END" (ms since the run began) and its result block
 *   sleep MS                    sleep MS
 *   anything else               error LINE
 * A native that returns with an exception pending has no result: its header
 * reads "rc=- exception=CLASS".
 */
public final class HostDriver {
    private final SHAImplementation sha = new SHAImplementation();
    private final Map<Object, Object> fabricMap = new HashMap<>();
    private final PrintWriter out;
    private final long startNanos;

    private HostDriver(PrintWriter out) {
        this.out = out;
        this.startNanos = System.nanoTime();
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 3) {
            System.err.println("usage: HostDriver LIBRARY SCRIPT RESULTS");
            System.exit(2);
        }
        List<String> script = Files.readAllLines(Paths.get(args[1]), StandardCharsets.UTF_8);
        try (PrintWriter out = new PrintWriter(Files.newBufferedWriter(Paths.get(args[2]), StandardCharsets.UTF_8))) {
            try {
                System.load(args[0]);
            } catch (Throwable t) {
                out.println("load failed " + t);
                out.flush();
                System.exit(3);
            }
            HostDriver driver = new HostDriver(out);
            for (String line : script) {
                String trimmed = line.trim();
                if (trimmed.isEmpty() || trimmed.startsWith("#")) {
                    continue;
                }
                driver.emit(driver.run(trimmed));
            }
        }
    }

    private synchronized void emit(List<String> lines) {
        for (String l : lines) {
            out.println(l);
        }
        out.flush();
    }

    private long now() {
        return (System.nanoTime() - startNanos) / 1_000_000L;
    }

    private static String arg(String word) {
        return "-".equals(word) ? null : word;
    }

    private List<String> run(String line) {
        List<String> res = new ArrayList<>();
        String[] w = line.split("\\s+");
        String rest = line.length() > w[0].length() ? line.substring(w[0].length()).trim() : "";
        try {
            switch (w[0]) {
                case "getAdapters":
                    getAdapters(res);
                    break;
                case "update":
                    if (w.length != 2) {
                        return error(line);
                    }
                    update(res, new PropertyCollection(), arg(w[1]), false);
                    break;
                case "throwing-update":
                    if (w.length != 3) {
                        return error(line);
                    }
                    update(res, new PropertyCollection(Integer.parseInt(w[1])), arg(w[2]), true);
                    break;
                case "map":
                    res.add("map");
                    mapLines(res, "  M ", fabricMap);
                    break;
                case "volumes":
                    volumes(res);
                    break;
                case "option":
                    res.add(result("option", () -> sha.setInbandOptionNative(arg(rest))));
                    break;
                case "deactivate":
                    if (w.length != 2) {
                        return error(line);
                    }
                    res.add(result("deactivate", () -> sha.setDeactiveZoneSetNative(arg(w[1]))));
                    break;
                case "activate":
                    List<Object> zoneSet = zoneSetList(w);
                    res.add(result("activate", () -> sha.setActiveZoneSetNative(zoneSet, fabricMap)));
                    break;
                case "parallel":
                    return parallel(line, rest);
                case "sleep":
                    if (w.length != 2) {
                        return error(line);
                    }
                    Thread.sleep(Long.parseLong(w[1]));
                    res.add("sleep " + w[1]);
                    break;
                default:
                    return error(line);
            }
        } catch (NumberFormatException | InterruptedException e) {
            return error(line);
        }
        return res;
    }

    private static List<String> error(String line) {
        List<String> res = new ArrayList<>();
        res.add("error " + line);
        return res;
    }

    private interface NativeCall {
        int call();
    }

    // "name rc=N", or "name rc=- exception=CLASS" when the native left one pending.
    private static String result(String name, NativeCall c) {
        try {
            return name + " rc=" + c.call();
        } catch (Throwable t) {
            return name + " rc=- exception=" + t.getClass().getName();
        }
    }

    private void getAdapters(List<String> res) {
        List<Object> list = new ArrayList<>();
        res.add(result("getAdapters", () -> sha.getAdaptersNative(list)));
        for (int i = 0; i < list.size(); i++) {
            res.add("  [" + i + "] " + list.get(i));
        }
    }

    private void update(List<String> res, PropertyCollection adapterPc, String wwn, boolean reportException) {
        PropertyCollection portPc = new PropertyCollection();
        PropertyCollection lunPc = new PropertyCollection();
        String header;
        try {
            int rc = sha.updateNative(adapterPc, portPc, new Object(), lunPc, fabricMap, wwn);
            header = "update rc=" + rc + (reportException ? " exception=none" : "");
        } catch (Throwable t) {
            header = "update rc=- exception=" + t.getClass().getName();
        }
        res.add(header);
        pairLines(res, "  A ", adapterPc);
        pairLines(res, "  P ", portPc);
        pairLines(res, "  L ", lunPc);
    }

    private void volumes(List<String> res) {
        PropertyCollection pc = new PropertyCollection();
        res.add(result("volumes", () -> sha.getVolumeAttrs(pc)));
        pairLines(res, "  V ", pc);
    }

    private static void pairLines(List<String> res, String prefix, PropertyCollection pc) {
        for (String[] p : pc.pairs()) {
            res.add(prefix + p[0] + "=" + p[1]);
        }
    }

    private static void mapLines(List<String> res, String prefix, Map<Object, Object> map) {
        Map<String, String> sorted = new TreeMap<>();
        for (Map.Entry<Object, Object> e : map.entrySet()) {
            sorted.put(String.valueOf(e.getKey()), String.valueOf(e.getValue()));
        }
        for (Map.Entry<String, String> e : sorted.entrySet()) {
            res.add(prefix + e.getKey() + "=" + e.getValue());
        }
    }

    private static List<Object> zoneSetList(String[] w) {
        List<Object> list = new ArrayList<>();
        if (w.length > 1) {
            list.add(arg(w[1]));
        }
        if (w.length > 2) {
            list.add(arg(w[2]));
            List<Object> zones = new ArrayList<>();
            for (int i = 3; i < w.length; i++) {
                int eq = w[i].indexOf('=');
                String zone = eq < 0 ? w[i] : w[i].substring(0, eq);
                List<Object> members = new ArrayList<>();
                if (eq >= 0 && eq + 1 < w[i].length()) {
                    for (String m : w[i].substring(eq + 1).split(",")) {
                        members.add(m);
                    }
                }
                zones.add(arg(zone));
                zones.add(members);
            }
            list.add(zones);
        }
        return list;
    }

    private List<String> parallel(String line, String rest) {
        String[] cmds = rest.split("\\s*;;\\s*");
        if (cmds.length != 2 || cmds[0].isEmpty() || cmds[1].isEmpty()) {
            return error(line);
        }
        List<String> header = new ArrayList<>();
        header.add("parallel");
        emit(header);
        CountDownLatch go = new CountDownLatch(1);
        Thread[] threads = new Thread[2];
        for (int i = 0; i < 2; i++) {
            String cmd = cmds[i];
            threads[i] = new Thread(() -> {
                try {
                    go.await();
                } catch (InterruptedException e) {
                    return;
                }
                long start = now();
                List<String> block = run(cmd);
                // End time taken under the output lock: blocks appear in end order.
                synchronized (this) {
                    List<String> lines = new ArrayList<>();
                    lines.add("  t=" + start + ".." + now());
                    lines.addAll(block);
                    emit(lines);
                }
            });
            threads[i].start();
        }
        go.countDown();
        for (Thread t : threads) {
            try {
                t.join();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        return new ArrayList<>();
    }
}
