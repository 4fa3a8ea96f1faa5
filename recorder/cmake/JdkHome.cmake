# Finds the installed JDK once and caches its folder in PODESKA_JDK_HOME: JAVA_HOME when it
# holds include/jni.h, else the folder two levels above the resolved javac. Without a JDK the
# variable stays empty and the launcher, the module and their tests are left out.
if(NOT PODESKA_JDK_HOME)
  set(_jdk "")
  if(DEFINED ENV{JAVA_HOME} AND EXISTS "$ENV{JAVA_HOME}/include/jni.h")
    set(_jdk "$ENV{JAVA_HOME}")
  else()
    find_program(_javac javac)
    if(_javac)
      file(REAL_PATH "${_javac}" _javac_real)
      get_filename_component(_jdk "${_javac_real}" DIRECTORY)
      get_filename_component(_jdk "${_jdk}" DIRECTORY)
    endif()
  endif()
  if(EXISTS "${_jdk}/include/jni.h" AND EXISTS "${_jdk}/lib/server/libjvm.so")
    set(PODESKA_JDK_HOME "${_jdk}" CACHE PATH "JDK whose JVM hosts the recording module")
  else()
    message(WARNING "No JDK with include/jni.h and lib/server/libjvm.so (tried '${_jdk}'): "
                    "VelunorRecorder and the recording module are not built. Set JAVA_HOME.")
  endif()
endif()
