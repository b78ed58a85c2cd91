package com.corvexa.tools.console;

import com.corvexa.common.sanutil.PropertyCollection;
import com.corvexa.server.discovery.snia.hbaapi.SHAImplementation;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * The discovery console: loads the library through the host class, exactly
 * as a management server does, walks every local port of every adapter and
 * prints what the server would learn.
 */
public final class Console {
    // Exit codes (listed by --help and in the manual page).
    static final int OK = 0;
    static final int REFUSED = 1;
    static final int USAGE = 2;
    static final int LOAD = 3;
    static final int NATIVES = 4;
    static final int WRITE = 5;
    static final int DOCTOR = 6;
    static final int HELPER = 7;
    static final int NO_MATCH = 8;
    static final int NOT_CONFIRMED = 9;

    /** A failure: its lines on standard error (one, but for an invalid zone set file) and its exit code. */
    static final class Failure extends Exception {
        private static final long serialVersionUID = 1L;
        final int code;
        final List<String> lines;

        Failure(int code, String message) {
            this(code, Collections.singletonList(message));
        }

        Failure(int code, List<String> lines) {
            super(lines.isEmpty() ? "" : lines.get(0));
            this.code = code;
            this.lines = Collections.unmodifiableList(new ArrayList<>(lines));
        }
    }

    private final Options options;
    private final Output out;
    private final BuildInfo build = BuildInfo.load();
    private final LibraryTrace trace = LibraryTrace.open();
    private final boolean progress = Boolean.getBoolean("cxsniahba.progress");
    private SHAImplementation sha;

    private Console(Options options, Output out) {
        this.options = options;
        this.out = out;
        TextOut.colonWwns = options.colonWwns;
    }

    public static void main(String[] args) {
        Output out = Output.open();
        int code;
        try {
            Options o = Options.parse(args);
            if (o.help) {
                out.write(Options.USAGE);
                code = OK;
            } else if (o.version) {
                out.write("console " + Options.VERSION + ", JSON schema " + JsonOut.SCHEMA_VERSION + "\n");
                code = OK;
            } else {
                code = new Console(o, out).run();
            }
        } catch (Options.UsageError e) {
            System.err.println("console: " + e.getMessage() + " (console --help lists the options)");
            code = USAGE;
        } catch (Failure e) {
            for (String line : e.lines) {
                System.err.println("console: " + line);
            }
            code = e.code;
        } catch (Output.WriteError e) {
            System.err.println("console: " + e.getMessage());
            code = WRITE;
        }
        System.err.flush();
        System.exit(code);
    }

    private int run() throws Failure, Output.WriteError {
        if (options.doctor) {
            return doctor();
        }
        // A zone set file is checked completely before the library is even loaded.
        ZoneSetFile zoneSet = "activate".equals(options.zoningAction) ? Zoning.read(options.zoneSetFile) : null;
        String library = options.library;
        String unfit = unfitLibrary(library);
        if (unfit != null) {
            throw new Failure(LOAD, "cannot load the library " + library + ": " + unfit);
        }
        try {
            System.load(Paths.get(library).toAbsolutePath().toString());
        } catch (UnsatisfiedLinkError e) {
            throw new Failure(LOAD, "cannot load the library " + library + ": " + e.getMessage());
        }
        sha = new SHAImplementation();
        try {
            return requests(zoneSet);
        } catch (UnsatisfiedLinkError e) {
            throw new Failure(NATIVES, "the library " + library + " does not hold the natives of "
                              + "SHAImplementation (" + e.getMessage() + ")");
        } finally {
            trace.relay();
        }
    }

    /**
     * Why the file cannot be a shared library, or null. Checked before the
     * JVM is asked, which says less and warns about stack guards on a file
     * that is not one.
     */
    static String unfitLibrary(String path) {
        Path p = Paths.get(path);
        if (!Files.exists(p)) {
            return "no such file";
        }
        if (!Files.isRegularFile(p)) {
            return "not a regular file";
        }
        byte[] head = new byte[4];
        try (InputStream in = Files.newInputStream(p)) {
            if (in.readNBytes(head, 0, 4) != 4 || head[0] != 0x7f || head[1] != 'E' || head[2] != 'L'
                || head[3] != 'F') {
                return "not a shared library (no ELF header)";
            }
        } catch (IOException e) {
            return "cannot read it: " + e.getMessage();
        }
        return null;
    }

    /** The trace level from which the library appends raw numbers to its texts (Decode). */
    static final int RAW_LEVEL = 7;

    private int userLevel() {
        return options.trace == null ? 0 : options.trace;
    }

    private int requests(ZoneSetFile zoneSet) throws Failure, Output.WriteError {
        trace.show(userLevel() > 0);
        if (options.trace != null && sha.setInbandOptionNative("DEBUGLEVEL=" + options.trace) != 0) {
            throw new Failure(REFUSED, "the library refused the trace level " + options.trace);
        }
        if (options.zoningAction != null) {
            Inventory inventory = collect(false);
            Zoning z = new Zoning(sha, options, trace, inventory.fabrics);
            switch (options.zoningAction) {
                case "show":
                    out.write(z.show());
                    break;
                case "activate":
                    out.write(z.activate(zoneSet));
                    break;
                default:
                    out.write(z.deactivate());
                    break;
            }
            return OK;
        }
        if (options.diffFile != null) {
            Object old = savedInventory(options.diffFile);
            Inventory now = collect(true);
            List<String> changes = InventoryDiff.lines(old, JsonOut.inventoryTree(now, now.recorded));
            out.write(changes.isEmpty() ? "no change since " + options.diffFile + "\n"
                      : String.join("\n", changes) + "\n");
            return changes.isEmpty() ? OK : DIFFERENT;
        }
        if (options.watch) {
            return watch();
        }
        Inventory inventory = collect(true);
        noFabricLines(inventory);
        out.write(render(inventory));
        return OK;
    }

    /** One line per shown local port whose walk got no fabric report because the fabric queries failed. */
    private static void noFabricLines(Inventory inventory) {
        for (Inventory.Adapter a : inventory.adapters) {
            for (Inventory.Port p : a.ports.values()) {
                if (p.fabricFailure != null) {
                    System.err.println("console: port " + TextOut.wwn(TextOut.get(p.keys, "PA_PWWN")) + " (adapter "
                                       + a.index + ", port " + p.index + "): no fabric report: " + p.fabricFailure);
                }
            }
        }
    }

    /** An inventory saved with --json, read as strictly as a zone set file. */
    private static Object savedInventory(String path) throws Failure {
        try {
            Object doc = JsonFile.parse(Files.readAllBytes(Paths.get(path)), 24);
            if (!(doc instanceof Map) || !"1".equals(String.valueOf(((Map<?, ?>) doc).get("schemaVersion")))) {
                throw new Failure(USAGE, path + ": not an inventory of JSON schema 1 (console --json > FILE saves one)");
            }
            return doc;
        } catch (IOException e) {
            throw new Failure(USAGE, "cannot read " + path + ": " + e.getMessage());
        } catch (JsonFile.Bad e) {
            throw new Failure(USAGE, path + ": " + e.getMessage());
        }
    }

    /** diff: something appeared, disappeared or changed (as diff(1) says it). */
    static final int DIFFERENT = 1;

    private String render(Inventory inventory) {
        if (options.json) {
            return JsonOut.inventory(inventory, inventory.recorded);
        }
        return options.csv ? CsvOut.units(inventory) : TextOut.print(inventory, options.verbose);
    }

    /**
     * Walks again every --interval seconds. On a terminal each walk redraws
     * the screen; elsewhere the first walk is printed whole and later ones
     * only as the lines that changed, each change with its time.
     */
    private int watch() throws Failure, Output.WriteError {
        boolean terminal = Boolean.getBoolean("cxsniahba.stdout.tty");
        Map<String, Object> before = null;
        for (long n = 1; options.count == null || n <= options.count; n++) {
            if (n > 1) {
                try {
                    Thread.sleep(options.interval * 1000L);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    return OK;
                }
            }
            Inventory inventory = collect(true);
            Map<String, Object> now = JsonOut.inventoryTree(inventory, inventory.recorded);
            String stamp = java.time.LocalDateTime.now().withNano(0).toString().replace('T', ' ');
            if (terminal) {
                out.write("\033[H\033[2J" + "every " + options.interval + " s, " + stamp + "\n\n" + render(inventory));
            } else if (before == null) {
                out.write(render(inventory));
            } else {
                List<String> changes = InventoryDiff.lines(before, now);
                if (!changes.isEmpty()) {
                    out.write(stamp + ": " + changes.size() + (changes.size() == 1 ? " change\n" : " changes\n")
                              + String.join("\n", changes) + "\n");
                }
            }
            before = now;
        }
        return OK;
    }

    /**
     * Enumerates and walks every port (as the host does), the walks at the
     * level that gives raw values when the trace can be read back, then the
     * user's level again; filtered for the inventory, whole for zoning.
     */
    private Inventory collect(boolean forInventory) throws Failure {
        int level = userLevel();
        int walkLevel = trace.readable() ? Math.max(RAW_LEVEL, level) : level;
        if (walkLevel != level) {
            sha.setInbandOptionNative("DEBUGLEVEL=" + walkLevel);
        }
        try {
            List<Inventory.Adapter> adapters = enumerate();
            Inventory.Adapter only = chosenAdapter(adapters);
            // The counters are shown by -v and carried by the JSON (which diff and watch compare).
            boolean statistics = forInventory
                && (options.verbose || options.json || options.diffFile != null || options.watch);
            List<Inventory.Statistics> counters = new ArrayList<>();
            List<Inventory.Listed> listed = listPorts(adapters.isEmpty(), statistics ? counters : null);
            Inventory inventory = new Inventory(adapters);
            inventory.recorded = adapters.size();
            // Zoning walks every port too: the fabrics it finds are the ones that can be named.
            walk(inventory, portsToWalk(adapters, listed, only), walkLevel >= RAW_LEVEL);
            if (forInventory) {
                if (listed != null) {
                    inventory.addPassedOver(listed);
                }
                inventory.addStatistics(counters);
                filter(inventory, only);
            }
            return inventory;
        } finally {
            if (walkLevel != level) {
                sha.setInbandOptionNative("DEBUGLEVEL=" + level);
                trace.relay();
            }
        }
    }

    private int doctor() throws Failure, Output.WriteError {
        BuildInfo.ListOf list = options.list != null ? build.named(options.list) : build.listOf(options.library);
        if (list == null) {
            throw new Failure(USAGE, "which vendor library list " + options.library
                              + " reads is not recorded by this build; name it with doctor --list FILE");
        }
        List<String> args = new ArrayList<>();
        if (options.json) {
            args.add("--json");
        }
        if (options.verbose) {
            args.add("-v");
        }
        // Everything else given to doctor is the helper's, passed on as given.
        args.addAll(options.helperArgs);
        Helper.Result r = new Helper(build.doctor(), list).run(args.toArray(new String[0]));
        out.write(r.out);
        if (r.status == 0 || r.status == 1) {
            return r.status == 0 ? OK : DOCTOR;
        }
        if (r.status == 2) {
            // The helper refused its arguments and said why on standard error.
            return USAGE;
        }
        throw new Failure(HELPER, "the doctor helper failed (status " + r.status + ")");
    }

    private List<Inventory.Adapter> enumerate() throws Failure {
        List<Object> records = new ArrayList<>();
        int status = sha.getAdaptersNative(records);
        trace.relay();
        if (status != 0) {
            throw new Failure(REFUSED, "getAdaptersNative failed: the vendor libraries could not be loaded"
                              + " (console doctor says why)");
        }
        List<Inventory.Adapter> adapters = new ArrayList<>();
        for (Object r : records) {
            adapters.add(Inventory.Adapter.fromRecord(String.valueOf(r)));
        }
        return adapters;
    }

    /** The adapter --adapter names (by index or name); null without the option. */
    private Inventory.Adapter chosenAdapter(List<Inventory.Adapter> adapters) throws Failure {
        String want = options.adapter;
        if (want == null) {
            return null;
        }
        for (Inventory.Adapter a : adapters) {
            if (want.equals(a.name) || want.matches("\\d{1,3}") && Integer.parseInt(want) == a.index) {
                return a;
            }
        }
        throw new Failure(NO_MATCH, "no adapter matches --adapter " + want);
    }

    /**
     * Every local and discovered port, from the doctor helper on the list the
     * library reads; null (port 0 of each adapter only) when that is unknown.
     * With statistics non-null the helper also reads each local port's link
     * error counters into it.
     */
    private List<Inventory.Listed> listPorts(boolean noAdapters, List<Inventory.Statistics> statistics) {
        BuildInfo.ListOf list = build.listOf(options.library);
        if (noAdapters && list != null && !namesALibrary(list.path)) {
            // "0 adapters" alone would look like a machine without HBAs.
            System.err.println("console: warning: " + list.path + " names no vendor library (it is empty or only"
                               + " comments); console doctor checks it");
        }
        String why;
        if (list == null || build.doctor() == null) {
            why = "which vendor library list the library reads is not recorded by this build";
        } else {
            try {
                Helper helper = new Helper(build.doctor(), list);
                List<Inventory.Listed> ports = helper.ports(statistics != null);
                if (statistics != null) {
                    statistics.addAll(helper.statistics);
                }
                if (helper.problemLines > 0) {
                    // The inventory stands as it is; the reason for what is missing is one command away.
                    System.err.println("console: warning: " + helper.problemLines
                                       + (helper.problemLines == 1 ? " line of " : " lines of ") + list.path
                                       + (helper.problemLines == 1 ? " gives" : " give")
                                       + " no usable library (console doctor says why)");
                }
                return ports;
            } catch (Failure e) {
                why = e.getMessage();
            }
        }
        System.err.println("console: " + why + "; only port 0 of each adapter is walked");
        return null;
    }

    /** Whether a vendor library list has a line that is neither empty nor a comment; true when unreadable. */
    static boolean namesALibrary(String path) {
        try (java.io.BufferedReader r = Files.newBufferedReader(Paths.get(path), java.nio.charset.StandardCharsets.ISO_8859_1)) {
            // A list is a handful of lines: reading a bounded number is enough to know.
            String line;
            for (int n = 0; n < 100000 && (line = r.readLine()) != null; n++) {
                String t = line.trim();
                if (!t.isEmpty() && !t.startsWith("#")) {
                    return true;
                }
            }
            return false;
        } catch (IOException e) {
            return true;  // an unreadable list is the doctor's to explain
        }
    }

    private Set<String> portsToWalk(List<Inventory.Adapter> adapters, List<Inventory.Listed> listed,
                                    Inventory.Adapter only) throws Failure {
        Set<String> wwns = new LinkedHashSet<>();
        if (listed != null) {
            for (Inventory.Listed l : listed) {
                if (l.discovered < 0 && (only == null || only.index == l.adapter)) {
                    wwns.add(l.wwn);
                }
            }
        } else {
            for (Inventory.Adapter a : adapters) {
                if (only == null || only == a) {
                    wwns.add(a.portWwn);
                }
            }
        }
        wwns.removeIf(w -> !w.matches("[0-9A-F]{16}"));
        if (options.port != null) {
            if (!wwns.contains(options.port)) {
                throw new Failure(NO_MATCH, "no local port has the WWN " + options.port);
            }
            wwns.clear();
            wwns.add(options.port);
        }
        return wwns;
    }

    private void walk(Inventory inventory, Set<String> wwns, boolean rawValues) throws Failure {
        int n = 0;
        for (String wwn : wwns) {
            n++;
            if (progress) {
                System.err.printf("\rwalking port %d of %d (%s)...", n, wwns.size(), wwn);
                System.err.flush();
            }
            PropertyCollection adapterPc = new PropertyCollection();
            PropertyCollection portPc = new PropertyCollection();
            PropertyCollection lunPc = new PropertyCollection();
            Map<Object, Object> report = new HashMap<>();
            int status = sha.updateNative(adapterPc, portPc, null, lunPc, report, wwn);
            // The walk's trace tells the LUN entries behind the units; it is shown when asked for.
            String traced = trace.take();
            trace.show(traced);
            if (status != 0) {
                throw new Failure(REFUSED, "updateNative failed for port " + wwn
                                  + " (the vendor libraries could not be loaded, or the adapters changed)");
            }
            Inventory.Port walked = inventory.addWalk(adapterPc.pairs(), portPc.pairs(), lunPc.pairs(), report,
                                                      rawValues, trace.readable() ? LunTrace.read(traced) : null);
            if (walked != null && report.get("GS3_FABRICNAME") == null) {
                walked.fabricFailure = FabricTrace.failure(traced);
            }
        }
        if (progress && n > 0) {
            System.err.print("\r\033[K");
            System.err.flush();
        }
    }

    /**
     * Keeps the remote ports --target names (by port or node WWN) and the
     * units of LUN number --lun; ports and adapters left without them go.
     */
    private void units(Inventory inv) throws Failure {
        String target = options.target;
        Long lun = options.lun;
        for (Inventory.Adapter a : inv.adapters) {
            for (Inventory.Port p : a.ports.values()) {
                p.remotes.values().removeIf(r -> target != null && !target.equals(r.walked ? TextOut.get(r.keys, "PA_PWWN") : r.wwn)
                                            && !target.equals(r.walked ? TextOut.get(r.keys, "PA_NWWN") : r.nodeWwn));
                if (lun != null) {
                    for (Inventory.RemotePort r : p.remotes.values()) {
                        r.luns.values().removeIf(l -> !lun.equals(TextOut.lunNumber(l)));
                    }
                    p.remotes.values().removeIf(r -> r.luns.isEmpty());
                }
            }
            a.ports.values().removeIf(p -> p.remotes.isEmpty());
        }
        inv.adapters.removeIf(a -> a.ports.isEmpty());
        if (inv.adapters.isEmpty()) {
            throw new Failure(NO_MATCH, target != null && lun == null ? "no remote port has the WWN " + target
                              : lun != null && target == null ? "no unit has the LUN number " + lun
                              : "no unit of remote port " + target + " has the LUN number " + lun);
        }
    }

    /** Keeps what --adapter, --port and --fabric ask for. */
    private void filter(Inventory inv, Inventory.Adapter only) throws Failure {
        if (only != null) {
            inv.adapters.removeIf(a -> a.index != only.index);
        }
        String port = options.port;
        String fabric = options.fabric;
        if (options.target != null || options.lun != null) {
            units(inv);
        }
        if (port == null && fabric == null) {
            return;
        }
        for (Inventory.Adapter a : inv.adapters) {
            a.ports.values().removeIf(p -> port != null && !port.equals(TextOut.get(p.keys, "PA_PWWN"))
                                      || fabric != null && !fabric.equals(TextOut.fabricOf(p)));
        }
        inv.adapters.removeIf(a -> a.ports.isEmpty());
        if (fabric != null) {
            inv.fabrics.keySet().removeIf(f -> !f.equals(fabric));
            if (inv.adapters.isEmpty()) {
                throw new Failure(NO_MATCH, "no walked port is on fabric " + fabric);
            }
        }
    }
}
