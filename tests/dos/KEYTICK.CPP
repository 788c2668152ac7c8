/* KEYTICK.CPP -- BIOS keys and the tick count */
#include <bios.h>
#include <dos.h>
#include <stdio.h>

main()
{
    long start, now;
    int key;

    while (bioskey(1) == 0)
        ;
    key = bioskey(1);
    printf("waiting %04X\n", key);
    printf("key %04X\n", bioskey(0));
    printf("key %04X\n", bioskey(0));
    printf("key %04X\n", bioskey(0));

    start = biostime(0, 0L);
    while ((now = biostime(0, 0L)) < start + 18)
        ;
    printf("ticks %ld\n", now - start);

    start = biostime(0, 0L);
    delay(1000);
    printf("delay %ld\n", biostime(0, 0L) - start);
    printf("shift %02X\n", bioskey(2));
    return 0;
}
