/* FILES.CPP -- files, find first and next, attributes */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dir.h>
#include <dos.h>
#include <io.h>

int main()
{
    FILE *f;
    struct ffblk fb;
    char path[MAXPATH], drive[MAXDRIVE], dir[MAXDIR], name[MAXFILE], ext[MAXEXT];
    char line[80];
    int done;

    mkdir("DATA");
    fnmerge(path, "C", "\\DATA", "report", "txt");
    strupr(path);
    printf("%s\n", path);

    f = fopen(path, "w");
    fprintf(f, "total %d\n", 42);
    fclose(f);
    f = fopen("C:\\DATA\\NOTES.DOC", "wb");
    fwrite("abcdef", 1, 6, f);
    fclose(f);

    done = findfirst("C:\\DATA\\*.TXT", &fb, 0);
    while (!done) {
        printf("found %s %lu\n", fb.ff_name, (unsigned long)fb.ff_fsize);
        done = findnext(&fb);
    }
    done = findfirst("C:\\DATA\\*.DOC", &fb, 0);
    printf("found %s %lu\n", fb.ff_name, (unsigned long)fb.ff_fsize);

    f = fopen(path, "r");
    fgets(line, sizeof line, f);
    fclose(f);
    printf("read %s", line);

    _chmod(path, 1, FA_RDONLY);
    printf("attrib %02X write %d read %d\n", _chmod(path, 0), access(path, 2), access(path, 4));
    printf("remove %d\n", remove(path));
    _chmod(path, 1, FA_ARCH);
    printf("remove %d\n", remove(path));
    printf("exists %d\n", access(path, 0));

    fnsplit("C:\\DATA\\NOTES.DOC", drive, dir, name, ext);
    printf("%s|%s|%s|%s\n", drive, dir, strlwr(name), ext);
    return 0;
}
