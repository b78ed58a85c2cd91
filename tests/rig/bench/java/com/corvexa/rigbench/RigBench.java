package com.corvexa.rigbench;

import com.corvexa.common.sanutil.PropertyCollection;
import com.corvexa.server.discovery.snia.hbaapi.SHAImplementation;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The walk side of the rig's benchmark:
 * java -Xcheck:jni -cp CLASSES com.corvexa.rigbench.RigBench LIBRARY PORT_WWN WARMUPS ROUNDS
 *
 * Loads LIBRARY, lists the adapters once, walks PORT_WWN WARMUPS times
 * untimed and ROUNDS times timed, and prints
 * "walk ns per round: MEDIAN (min MIN, ROUNDS rounds, UNITS units)".
 * Exits 1 when a native fails or a walk finds another number of units than
 * the first.
 */
public final class RigBench {
    public static void main(String[] args) {
        if (args.length != 4) {
            System.err.println("usage: RigBench LIBRARY PORT_WWN WARMUPS ROUNDS");
            System.exit(2);
        }
        System.load(args[0]);
        SHAImplementation sha = new SHAImplementation();
        if (sha.getAdaptersNative(new ArrayList<Object>()) != 0) {
            System.err.println("RigBench: getAdaptersNative failed");
            System.exit(1);
        }
        int warmups = Integer.parseInt(args[2]);
        int rounds = Integer.parseInt(args[3]);
        long[] times = new long[rounds];
        int units = -1;
        for (int r = -warmups; r < rounds; r++) {
            PropertyCollection lunPc = new PropertyCollection();
            Map<Object, Object> fabric = new HashMap<>();
            long start = System.nanoTime();
            int rc = sha.updateNative(new PropertyCollection(), new PropertyCollection(), new Object(), lunPc, fabric,
                                      args[1]);
            long took = System.nanoTime() - start;
            int found = countUnits(lunPc);
            if (rc != 0 || (units >= 0 && found != units)) {
                System.err.println("RigBench: walk " + r + " returned " + rc + " with " + found + " units");
                System.exit(1);
            }
            units = found;
            if (r >= 0) {
                times[r] = took;
            }
        }
        Arrays.sort(times);
        System.out.println("walk ns per round: " + times[rounds / 2] + " (min " + times[0] + ", " + rounds
                           + " rounds, " + units + " units)");
    }

    private static int countUnits(PropertyCollection pc) {
        List<String> flat = pc.flat();
        int n = 0;
        for (int i = 0; i < flat.size(); i += 2) {
            if (flat.get(i).startsWith("S_DT_")) {
                n++;
            }
        }
        return n;
    }
}
