/* Fault rules: `TT:SS:CCCC ACTION ARGS [skip N] [times N]`, hex match fields
 * or `*`. */
#include "fab_fault.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fab_ct.h"
#include "fab_wire.h"

/* One action of the rule language. Both the parser and the log text walk this table, so a new
   action is added here and in fab_fault_answer. */
struct kind_row {
	const char *word;
	enum fab_fault_kind kind;
	int nargs, hex; /* arguments, and whether they are hex */
};

/* The row with a null word ends the table, and both walks stop on it. fab_fault_text prints two
   arguments as hex and one as decimal without looking at the hex flag, so rows must keep that
   pairing. */
static const struct kind_row kinds[] = {
	{"reject", FAB_FAULT_REJECT, 2, 1}, {"delay", FAB_FAULT_DELAY, 1, 0},   {"drop", FAB_FAULT_DROP, 0, 0},
	{"foreign", FAB_FAULT_FOREIGN, 2, 1}, {"short", FAB_FAULT_SHORT, 1, 0}, {"long", FAB_FAULT_LONG, 1, 0},
	{NULL, FAB_FAULT_DROP, 0, 0},
};

static int match_field(const char *t, size_t digits, unsigned max, int *out)
{
	if (!strcmp(t, "*")) {
		*out = FAB_ANY;
		return 0;
	}
	char *end;
	unsigned long v = strtoul(t, &end, 16);
	/* An empty field leaves end at t, and trailing junk leaves *end non-zero. The digit limit also
	   turns away padded values: "0fc" is refused for a two-digit field although it is only 0xfc. */
	if (*end || end == t || strlen(t) > digits || v > max) return -1;
	*out = (int)v;
	return 0;
}

static int number(const char *t, int hex, unsigned long max, unsigned long *out)
{
	char *end;
	/* strtoul accepts a minus sign and wraps the value around, so a leading one is refused here. */
	if (!t || !*t || *t == '-') return -1;
	*out = strtoul(t, &end, hex ? 16 : 10);
	return *end || *out > max ? -1 : 0;
}

/* Returns 0 with a rule in r, 1 for a line without tokens, -1 with a message. It cuts up line in
   place. For example "fc:02:0171 delay 500 times 2" gives gstype 0xfc, subtype 2, command 0x171, a
   500, skip 0 and times 2. */
static int parse_rule(char *line, struct fab_fault *r, char *err, size_t errlen)
{
	char *tok[12];
	int n = 0;
	for (char *t = strtok(line, " \t\r"); t && n < 12; t = strtok(NULL, " \t\r")) tok[n++] = t;
	if (n == 0) return 1;
	memset(r, 0, sizeof(*r));
	/* Without this the zeroed count would mean that the rule never acts, since fired >= times
	   would hold from the start. */
	r->times = -1;
	char *m = tok[0], *c1 = strchr(m, ':'), *c2 = c1 ? strchr(c1 + 1, ':') : NULL;
	if (!c2 || n < 2) {
		snprintf(err, errlen, "want TT:SS:CCCC ACTION");
		return -1;
	}
	*c1 = *c2 = 0;
	if (match_field(m, 2, 0xff, &r->gstype) || match_field(c1 + 1, 2, 0xff, &r->subtype) ||
	    match_field(c2 + 1, 4, 0xffff, &r->command)) {
		snprintf(err, errlen, "bad match (hex fields or *)");
		return -1;
	}
	const struct kind_row *k = kinds;
	while (k->word && strcmp(k->word, tok[1])) k++;
	if (!k->word) {
		snprintf(err, errlen, "unknown action '%.32s'", tok[1]);
		return -1;
	}
	r->kind = k->kind;
	int at = 2;
	unsigned long v[2] = {0, 0};
	/* The null test comes first in effect: at >= n stops before tok[at] is read. v has two places,
	   so no row of kinds may ask for more than two arguments. */
	for (int i = 0; i < k->nargs; i++, at++)
		if (at >= n || number(tok[at], k->hex, k->hex ? 0xff : 600000, &v[i])) {
			snprintf(err, errlen, "%s wants %d %s argument(s)", k->word, k->nargs, k->hex ? "hex byte" : "number");
			return -1;
		}
	r->a = (unsigned)v[0];
	r->b = (unsigned)v[1];
	/* The pairs may come in either order, and a repeated word replaces the earlier value. */
	for (; at < n; at += 2) {
		unsigned long x;
		if (at + 1 >= n || number(tok[at + 1], 0, 1000000, &x) || (strcmp(tok[at], "skip") && strcmp(tok[at], "times"))) {
			snprintf(err, errlen, "after the action only 'skip N' and 'times N'");
			return -1;
		}
		if (!strcmp(tok[at], "skip")) r->skip = (long)x;
		else r->times = (long)x;
	}
	return 0;
}

void fab_faults_free(struct fab_faults *f)
{
	free(f->rules);
	f->rules = NULL;
	f->n = 0;
}

/* Rules keep their order in the text, which decides who acts when several match. Line numbers
   count blank and comment lines too. */
int fab_faults_parse(const char *text, struct fab_faults *out, char *err, size_t errlen)
{
	memset(out, 0, sizeof(*out));
	int line = 0;
	for (const char *p = text; *p;) {
		const char *nl = strchr(p, '\n');
		size_t n = nl ? (size_t)(nl - p) : strlen(p);
		char buf[512], why[128] = "";
		line++;
		if (n >= sizeof(buf)) {
			snprintf(err, errlen, "line %d: too long", line);
			goto bad;
		}
		memcpy(buf, p, n);
		buf[n] = 0;
		p += n + (nl ? 1 : 0);
		char *hash = strchr(buf, '#');
		if (hash) *hash = 0;
		struct fab_fault r;
		int rc = parse_rule(buf, &r, why, sizeof(why));
		if (rc > 0) continue;
		if (rc < 0) {
			snprintf(err, errlen, "line %d: %s", line, why);
			goto bad;
		}
		/* The result goes to a separate pointer because a failed realloc leaves the old array
		   allocated, and the bad path still has to free it through out->rules. */
		struct fab_fault *grown = realloc(out->rules, (out->n + 1) * sizeof(*grown));
		if (!grown) {
			snprintf(err, errlen, "out of memory");
			goto bad;
		}
		out->rules = grown;
		out->rules[out->n++] = r;
	}
	return 0;
bad:
	fab_faults_free(out);
	return -1;
}

static int field_matches(int want, unsigned value) { return want == FAB_ANY || (unsigned)want == value; }

/* The first eligible rule in order acts; later ones still count the request as seen, so their skip
   runs down, but not as fired. With skip 1 and times 2, request 1 passes, 2 and 3 are acted on,
   and from 4 on the rule is spent. The result points into f->rules and lasts until they are freed. */
const struct fab_fault *fab_faults_match(struct fab_faults *f, const uint8_t *req, size_t len)
{
	if (len < FAB_CT_PREAMBLE) return NULL;
	const struct fab_fault *acting = NULL;
	for (size_t i = 0; i < f->n; i++) {
		struct fab_fault *r = &f->rules[i];
		if (!field_matches(r->gstype, req[4]) || !field_matches(r->subtype, req[5]) ||
		    !field_matches(r->command, fab_get16(req + 8)))
			continue;
		r->seen++;
		if (acting || r->seen <= r->skip || (r->times >= 0 && r->fired >= r->times)) continue;
		r->fired++;
		acting = r;
	}
	return acting;
}

size_t fab_fault_answer(const struct fab_fault *r, const uint8_t *req, size_t len, uint8_t *rsp, size_t rsplen,
			size_t cap)
{
	switch (r->kind) {
	case FAB_FAULT_REJECT:
		return cap < FAB_CT_PREAMBLE ? 0 : fab_ct_reject(req, len, r->a, r->b, rsp);
	case FAB_FAULT_FOREIGN:
		if (rsplen >= 6) {
			rsp[4] = (uint8_t)r->a;
			rsp[5] = (uint8_t)r->b;
		}
		return rsplen;
	case FAB_FAULT_SHORT:
		return r->a < rsplen ? r->a : rsplen;
	case FAB_FAULT_LONG: {
		/* Needs rsplen <= cap, or the unsigned difference wraps. With rsplen 100, cap 2112 and a
		   5000, 2012 zero bytes are added and the length is 2112. */
		size_t more = r->a < cap - rsplen ? r->a : cap - rsplen;
		memset(rsp + rsplen, 0, more);
		return rsplen + more;
	}
	default:
		return rsplen;
	}
}

/* Skip and times are left out of the text, as in "*:02:0171 reject 09 01". */
void fab_fault_text(const struct fab_fault *r, char *out, size_t cap)
{
	char m[3][12];
	int f[3] = {r->gstype, r->subtype, r->command};
	for (int i = 0; i < 3; i++) {
		if (f[i] == FAB_ANY) snprintf(m[i], sizeof(m[i]), "*");
		else snprintf(m[i], sizeof(m[i]), i == 2 ? "%04x" : "%02x", (unsigned)f[i]);
	}
	const struct kind_row *k = kinds;
	while (k->word && k->kind != r->kind) k++;
	char args[32] = "";
	if (k->nargs == 2) snprintf(args, sizeof(args), " %02x %02x", r->a, r->b);
	else if (k->nargs == 1) snprintf(args, sizeof(args), " %u", r->a);
	snprintf(out, cap, "%s:%s:%s %s%s", m[0], m[1], m[2], k->word ? k->word : "?", args);
}
