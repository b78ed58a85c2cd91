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

    private int requests(ZoneSetFile zoneSet) throws Failure, Output.WriteError {
        if (options.trace != null && sha.setInbandOptionNative("DEBUGLEVEL=" + options.trace) != 0) {
            throw new Failure(REFUSED, "the library refused the trace level " + options.trace);
        }
        List<Inventory.Adapter> adapters = enumerate();
        int recorded = adapters.size();
        Inventory.Adapter only = chosenAdapter(adapters);
        List<Inventory.Listed> listed = listPorts();
        Inventory inventory = new Inventory(adapters);
        // Zoning walks every port too: the fabrics it finds are the ones that can be named.
        walk(inventory, portsToWalk(adapters, listed, only));
        if (options.zoningAction != null) {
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
        if (listed != null) {
            inventory.addPassedOver(listed);
        }
        filter(inventory, only);
        out.write(options.json ? JsonOut.inventory(inventory, recorded) : TextOut.print(inventory, options.verbose));
        return OK;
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
     */
    private List<Inventory.Listed> listPorts() {
        BuildInfo.ListOf list = build.listOf(options.library);
        String why;
        if (list == null || build.doctor() == null) {
            why = "which vendor library list the library reads is not recorded by this build";
        } else {
            try {
                Helper helper = new Helper(build.doctor(), list);
                List<Inventory.Listed> ports = helper.ports();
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

    private void walk(Inventory inventory, Set<String> wwns) throws Failure {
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
            trace.relay();
            if (status != 0) {
                throw new Failure(REFUSED, "updateNative failed for port " + wwn
                                  + " (the vendor libraries could not be loaded, or the adapters changed)");
            }
            inventory.addWalk(adapterPc.pairs(), portPc.pairs(), lunPc.pairs(), report);
        }
        if (progress && n > 0) {
            System.err.print("\r\033[K");
            System.err.flush();
        }
    }

    /** Keeps what --adapter, --port and --fabric ask for. */
    private void filter(Inventory inv, Inventory.Adapter only) throws Failure {
        if (only != null) {
            inv.adapters.removeIf(a -> a.index != only.index);
        }
        String port = options.port;
        String fabric = options.fabric;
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
