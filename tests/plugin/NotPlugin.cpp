// A shared object that is no plug-in: it lacks DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int LumaroTestNotAPlugin()
{
    return 1;
}
