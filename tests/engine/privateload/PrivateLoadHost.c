/* Loads a module privately, as plug-in hosts do, from a program that doesn't link libm. */
#include <dlfcn.h>
#include <stdio.h>

int main (int argc, char** argv)
{
    if (argc != 3)
        return 10;

    if (dlsym (RTLD_DEFAULT, "tanf") != NULL)
    {
        fprintf (stderr, "libm is already visible globally: this check would prove nothing\n");
        return 11;
    }

    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL)
    {
        fprintf (stderr, "%s\n", dlerror());
        return 12;
    }

    int (*run) (const char*) = (int (*) (const char*)) dlsym (module, "runMathsEffect");
    if (run == NULL)
        return 13;

    const int result = run (argv[2]);
    if (result != 0)
        fprintf (stderr, "runMathsEffect failed: %d\n", result);
    return result;
}
