/* PROCSIG.CPP -- a child program, the environment and Ctrl-C */
#include <process.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <conio.h>
#include <dos.h>

int breaks = 0;

void catcher(int sig)
{
    breaks++;
    signal(SIGINT, catcher);
}

int give_up(void)
{
    printf("break %d: ending\n", breaks + 1);
    return 0;
}

main(int argc, char *argv[])
{
    int rc;

    if (argc > 1 && strcmp(argv[1], "child") == 0) {
        printf("child sees %s\n", getenv("GREETING"));
        return 7;
    }
    putenv("GREETING=hello");
    rc = spawnlp(P_WAIT, "PROCSIG", "PROCSIG", "child", NULL);
    printf("child gave %d\n", rc);

    signal(SIGINT, catcher);
    while (breaks < 2)
        kbhit();
    printf("breaks %d\n", breaks);

    ctrlbrk(give_up);
    for (;;)
        kbhit();
}
