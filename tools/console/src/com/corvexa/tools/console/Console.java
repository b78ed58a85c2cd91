package com.corvexa.tools.console;

import com.corvexa.common.sanutil.PropertyCollection;
import com.corvexa.server.discovery.snia.hbaapi.SHAImplementation;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The discovery console: loads the library through the host class, exactly
 * as a management server does, walks every local port it learns of and
 * prints what the server would learn.
 */
public final class Console {
    static final class UsageError extends Exception {
        private static final long serialVersionUID = 1L;

        UsageError(String message) {
            super(message);
        }
    }

    static final class Failure extends Exception {
        private static final long serialVersionUID = 1L;

        Failure(String message) {
            super(message);
        }
    }

    private static final String USAGE =
        "usage: console [--library PATH] [--json] [--trace N]\n"
        + "       console [--library PATH] [--trace N] zoning activate --fabric WWN --file ZONESET.json\n"
        + "       console [--library PATH] [--trace N] zoning deactivate --fabric WWN\n";

    private String library = System.getProperty("cxsniahba.library", "");
    private boolean json;
    private Integer trace;
    private String zoningAction;
    private String fabric;
    private String zoneSetFile;
    private final boolean progress = Boolean.getBoolean("cxsniahba.progress");
    private SHAImplementation sha;

    public static void main(String[] args) {
        Console console = new Console();
        PrintStream out = new PrintStream(System.out, false, StandardCharsets.UTF_8);
        int code;
        try {
            console.parse(args);
            code = console.run(out);
        } catch (UsageError e) {
            System.err.println("console: " + e.getMessage());
            System.err.print(USAGE);
            code = 2;
        } catch (Failure e) {
            out.flush();
            System.err.println("console: " + e.getMessage());
            code = 1;
        }
        out.flush();
        System.exit(code);
    }

    void parse(String[] args) throws UsageError {
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            switch (a) {
                case "--library":
                    library = value(args, ++i, a);
                    break;
                case "--json":
                    json = true;
                    break;
                case "--trace":
                    try {
                        trace = Integer.valueOf(value(args, ++i, a));
                    } catch (NumberFormatException e) {
                        throw new UsageError("--trace takes a number from 0 to 100");
                    }
                    break;
                case "--fabric":
                    fabric = value(args, ++i, a);
                    break;
                case "--file":
                    zoneSetFile = value(args, ++i, a);
                    break;
                case "zoning":
                    zoningAction = value(args, ++i, a);
                    if (!zoningAction.equals("activate") && !zoningAction.equals("deactivate")) {
                        throw new UsageError("zoning takes activate or deactivate");
                    }
                    break;
                case "-h":
                case "--help":
                    System.out.print(USAGE);
                    System.exit(0);
                    break;
                default:
                    throw new UsageError("unknown argument " + a);
            }
        }
        if (library.isEmpty()) {
            throw new UsageError("no library given (--library PATH)");
        }
        if (zoningAction != null) {
            if (fabric == null) {
                throw new UsageError("zoning " + zoningAction + " needs --fabric WWN");
            }
            if (zoningAction.equals("activate") && zoneSetFile == null) {
                throw new UsageError("zoning activate needs --file ZONESET.json");
            }
        }
    }

    private static String value(String[] args, int i, String option) throws UsageError {
        if (i >= args.length) {
            throw new UsageError(option + " needs a value");
        }
        return args[i];
    }

    int run(PrintStream out) throws Failure {
        try {
            System.load(Paths.get(library).toAbsolutePath().toString());
        } catch (UnsatisfiedLinkError e) {
            throw new Failure("cannot load the library " + library + ": " + e.getMessage());
        }
        sha = new SHAImplementation();
        if (trace != null && sha.setInbandOptionNative("DEBUGLEVEL=" + trace) != 0) {
            throw new Failure("the library refused the trace level " + trace);
        }
        List<Inventory.Adapter> adapters = enumerate();
        if (zoningAction != null) {
            return zoning(out);
        }
        Inventory inventory = new Inventory(adapters);
        walk(inventory);
        if (json) {
            out.print(JsonOut.inventory(inventory));
        } else {
            TextOut.print(out, inventory);
        }
        return 0;
    }

    private List<Inventory.Adapter> enumerate() throws Failure {
        List<Object> records = new ArrayList<>();
        if (sha.getAdaptersNative(records) != 0) {
            throw new Failure("getAdaptersNative failed: the vendor libraries could not be loaded");
        }
        List<Inventory.Adapter> adapters = new ArrayList<>();
        for (Object r : records) {
            adapters.add(Inventory.Adapter.fromRecord(String.valueOf(r)));
        }
        return adapters;
    }

    private void walk(Inventory inventory) throws Failure {
        List<Inventory.Adapter> walkable = new ArrayList<>();
        for (Inventory.Adapter a : inventory.adapters) {
            if (a.hasPortWwn()) {
                walkable.add(a);
            }
        }
        int n = 0;
        for (Inventory.Adapter a : walkable) {
            n++;
            if (progress) {
                System.err.printf("\rwalking port %d of %d (%s)...", n, walkable.size(), a.portWwn);
                System.err.flush();
            }
            PropertyCollection adapterPc = new PropertyCollection();
            PropertyCollection portPc = new PropertyCollection();
            PropertyCollection lunPc = new PropertyCollection();
            Map<Object, Object> report = new HashMap<>();
            int rc = sha.updateNative(adapterPc, portPc, null, lunPc, report, a.portWwn);
            if (rc != 0) {
                throw new Failure("updateNative failed for port " + a.portWwn
                                  + " (call getAdaptersNative first; adapters may have changed)");
            }
            inventory.addWalk(adapterPc.pairs(), portPc.pairs(), lunPc.pairs(), report);
        }
        if (progress && n > 0) {
            System.err.print("\r\033[K");
            System.err.flush();
        }
    }

    private int zoning(PrintStream out) throws Failure {
        int rc;
        Map<Object, Object> report = new HashMap<>();
        if (zoningAction.equals("deactivate")) {
            rc = sha.setDeactiveZoneSetNative(fabric);
            if (rc != 0) {
                throw new Failure("deactivation refused for fabric " + fabric);
            }
            out.println("deactivated the active zone set of fabric " + fabric);
            return 0;
        }
        List<Object> request = zoneSetRequest();
        rc = sha.setActiveZoneSetNative(request, report);
        if (rc != 0) {
            throw new Failure("activation refused for fabric " + fabric
                              + " (no adapter on that fabric, more than 20 zones, or the zone server said no)");
        }
        out.println("activated zone set " + request.get(1) + " on fabric " + fabric);
        Inventory.Fabric refreshed = Inventory.Fabric.fromReport(report);
        if (refreshed != null) {
            TextOut.printFabric(out, refreshed);
        }
        return 0;
    }

    /** [fabric, zone set name, [zone, [members], zone, [members], ...]] from a zone set file. */
    private List<Object> zoneSetRequest() throws Failure {
        Object parsed;
        try {
            parsed = MiniJson.parse(new String(Files.readAllBytes(Paths.get(zoneSetFile)), StandardCharsets.UTF_8));
        } catch (IOException e) {
            throw new Failure("cannot read " + zoneSetFile + ": " + e.getMessage());
        } catch (IllegalArgumentException e) {
            throw new Failure(zoneSetFile + ": " + e.getMessage());
        }
        if (!(parsed instanceof Map)) {
            throw new Failure(zoneSetFile + ": expected an object {\"name\": ..., \"zones\": [...]}");
        }
        Map<?, ?> zs = (Map<?, ?>) parsed;
        if (!(zs.get("name") instanceof String) || !(zs.get("zones") instanceof List)) {
            throw new Failure(zoneSetFile + ": a zone set needs a \"name\" text and a \"zones\" list");
        }
        List<Object> zones = new ArrayList<>();
        for (Object z : (List<?>) zs.get("zones")) {
            if (!(z instanceof Map) || !(((Map<?, ?>) z).get("name") instanceof String)) {
                throw new Failure(zoneSetFile + ": every zone needs a \"name\" text");
            }
            Map<?, ?> zone = (Map<?, ?>) z;
            List<Object> members = new ArrayList<>();
            Object m = zone.get("members");
            if (m instanceof List) {
                for (Object member : (List<?>) m) {
                    members.add(String.valueOf(member));
                }
            }
            zones.add(zone.get("name"));
            zones.add(members);
        }
        List<Object> request = new ArrayList<>();
        request.add(fabric);
        request.add(zs.get("name"));
        request.add(zones);
        return request;
    }
}
