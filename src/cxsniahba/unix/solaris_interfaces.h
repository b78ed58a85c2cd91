// The Solaris system interfaces of the Solaris branches: the user SCSI
// command request (uscsi(4I): struct uscsi_cmd, USCSICMD, the USCSI_ flags)
// and the high-resolution clock (clock_gettime(3C): CLOCK_HIGHRES).
//
// On Solaris they come from the system headers. Other hosts have none of
// them; a build that defines CXSNIAHBA_SUN_DECLARATIONS compiles the Solaris
// branches there against the declarations below, written from the manual
// pages' documented names, types and order, so that every build checks that
// those branches still compile. Such objects are never linked or run.
//
// Either way CXSNIAHBA_SUN_INTERFACES is defined when the interfaces are
// there, and the Solaris branches are compiled.
#ifndef CXSNIAHBA_SOLARIS_INTERFACES_H
#define CXSNIAHBA_SOLARIS_INTERFACES_H

#if defined(__sun)

#include <stropts.h>
#include <sys/scsi/impl/uscsi.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#define CXSNIAHBA_SUN_INTERFACES 1

#elif defined(CXSNIAHBA_SUN_DECLARATIONS)

#include <sys/ioctl.h>  // ioctl(), as <unistd.h> and <stropts.h> declare it on Solaris
#include <time.h>

#include <cstddef>

// uscsi(4I): the command record handed to the USCSICMD request.
struct uscsi_cmd {
    int uscsi_flags;             // read, write, ... (the USCSI_ flags)
    short uscsi_status;          // resulting SCSI status
    short uscsi_timeout;         // command timeout, seconds
    char *uscsi_cdb;             // caddr_t: command block to send
    char *uscsi_bufaddr;         // caddr_t: data source or destination
    size_t uscsi_buflen;         // size of the data transfer
    size_t uscsi_resid;          // data not transferred
    unsigned char uscsi_cdblen;  // uchar_t: valid bytes of the command block
    unsigned char uscsi_rqlen;   // size of uscsi_rqbuf
    unsigned char uscsi_rqstatus;
    unsigned char uscsi_rqresid;
    char *uscsi_rqbuf;           // caddr_t: request sense buffer
    void *uscsi_reserved_5;      // reserved
};

#define USCSI_WRITE 0x00000   // data to the device (no flag)
#define USCSI_SILENT 0x00001  // no error messages from the driver
#define USCSI_READ 0x00008    // data from the device

#define USCSIIOC (0x04 << 8)
#define USCSICMD (USCSIIOC | 201)

// clock_gettime(3C): the non-adjustable high-resolution clock. Its number
// here is Solaris's; this host never runs it.
#define CLOCK_HIGHRES ((clockid_t)4)

#define CXSNIAHBA_SUN_INTERFACES 1

#endif

#endif
