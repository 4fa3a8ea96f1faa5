/* A runtime library without JNI_CreateJavaVM. */
int JNI_GetDefaultJavaVMInitArgs(void* args)
{
    (void)args;
    return -1;
}
