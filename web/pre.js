// Runs before the program starts: the user's directory is kept in the
// browser's storage (IndexedDB) between visits; temporary files stay in memory.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var home = '/home/zeltamar';
  FS.mkdirTree(home);
  FS.mount(IDBFS, {}, home);
  FS.chdir(home);
  ENV.ZTEMPDIR = '/tmp';
  ENV.HOME = home;
  addRunDependency('zeltamar-files');
  FS.syncfs(true, function (err) {
    if (err) console.warn('Zeltamar: stored files could not be read: ' + err);
    removeRunDependency('zeltamar-files');
  });
});
