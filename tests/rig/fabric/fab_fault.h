/* Faults on demand: rules that change how the fabric answers chosen CT
 * requests, read from a rules file (see README.md). */
#ifndef FAB_FAULT_H
#define FAB_FAULT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum fab_fault_kind { FAB_FAULT_REJECT, FAB_FAULT_DELAY, FAB_FAULT_DROP, FAB_FAULT_FOREIGN, FAB_FAULT_SHORT,
		      FAB_FAULT_LONG };

#define FAB_ANY (-1)

struct fab_fault {
	int gstype, subtype, command; /* FAB_ANY matches every value */
	enum fab_fault_kind kind;
	unsigned a, b;    /* reject: reason, explanation; foreign: GS_Type, subtype; delay: ms; short, long: bytes */
	long skip, times; /* passes over the first `skip` matching requests, then acts `times` times (-1: always) */
	long seen, fired;
};

struct fab_faults {
	size_t n;
	struct fab_fault *rules; /* owned */
};

/* Reads rules, one a line; 0 on success, -1 with a message naming the line in
 * err (out left empty). */
int fab_faults_parse(const char *text, struct fab_faults *out, char *err, size_t errlen);
void fab_faults_free(struct fab_faults *f);

/* The rule that acts on this request, or null. Every rule the request matches
 * counts it. Requests shorter than a CT preamble match nothing. */
const struct fab_fault *fab_faults_match(struct fab_faults *f, const uint8_t *req, size_t len);

/* Makes the faulty answer from the request and the fabric's own answer (rsp,
 * rsplen bytes, in a buffer of cap bytes) for reject, foreign, short and long;
 * returns its length (at most cap). Delay and drop leave the answer as is. */
size_t fab_fault_answer(const struct fab_fault *rule, const uint8_t *req, size_t len, uint8_t *rsp, size_t rsplen,
			size_t cap);

/* The rule in its text form, for the log. */
void fab_fault_text(const struct fab_fault *rule, char *out, size_t cap);

#ifdef __cplusplus
}
#endif
#endif
