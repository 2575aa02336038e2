<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>CChapterList</name>
    <message>
        <source>Chapter %1</source>
        <translation>Capítulo %1</translation>
    </message>
</context>
<context>
    <name>CControlCenter</name>
    <message>
        <source>Resumed at %1</source>
        <translation>Reanudado en %1</translation>
    </message>
    <message>
        <source>No media file found. Cannot save empty playlist</source>
        <translation>No se ha encontrado ningún archivo multimedia. No se puede guardar una lista de reproducción vacía.</translation>
    </message>
</context>
<context>
    <name>CDlgAbout</name>
    <message>
        <source>ChangeLog</source>
        <translation>Registro de cambios</translation>
    </message>
</context>
<context>
    <name>CDlgMediaInfo</name>
    <message>
        <source>(no name)</source>
        <translation>(sin nombre)</translation>
    </message>
    <message>
        <source>General:</source>
        <translation>General:</translation>
    </message>
    <message>
        <source>+ File Size:</source>
        <translation>+ Tamaño del archivo:</translation>
    </message>
    <message>
        <source>+ File Length:</source>
        <translation>+ Duración:</translation>
    </message>
    <message>
        <source>+ Resolution:</source>
        <translation>+ Resolución:</translation>
    </message>
    <message>
        <source>+ Chapter:</source>
        <translation>+ Capítulo:</translation>
    </message>
    <message>
        <source>Tags:</source>
        <translation>Etiquetas:</translation>
    </message>
    <message>
        <source>+ Title:</source>
        <translation>+ Título:</translation>
    </message>
    <message>
        <source>+ Artist:</source>
        <translation>+ Artista:</translation>
    </message>
    <message>
        <source>+ Album:</source>
        <translation>+ Álbum:</translation>
    </message>
    <message>
        <source>+ Track:</source>
        <translation>+ Pista:</translation>
    </message>
    <message>
        <source>+ Year:</source>
        <translation>+ Año:</translation>
    </message>
    <message>
        <source>Video:</source>
        <translation>Vídeo:</translation>
    </message>
    <message>
        <source>+ Codec:</source>
        <translation>+ Códec:</translation>
    </message>
    <message>
        <source>+ Bit Rate:</source>
        <translation>+ Tasa de bits:</translation>
    </message>
    <message>
        <source>+ Frame Rate:</source>
        <translation>+ Fotogramas por segundo:</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>+ Channels:</source>
        <translation>+ Canales:</translation>
    </message>
    <message>
        <source>+ Sample Rate:</source>
        <translation>+ Frecuencia de muestreo:</translation>
    </message>
    <message>
        <source>+ Sample Bits:</source>
        <translation>+ Bits por muestra:</translation>
    </message>
    <message>
        <source>+ Sample Format:</source>
        <translation>+ Formato de muestra:</translation>
    </message>
    <message>
        <source>Dubbing %1</source>
        <translation>Pista de audio %1</translation>
    </message>
    <message>
        <source>Subtitle %1</source>
        <translation>Subtítulo %1</translation>
    </message>
    <message>
        <source>Tracks:</source>
        <translation>Pistas:</translation>
    </message>
    <message>
        <source>Media Infomation</source>
        <translation>Información del medio</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Ruta:</translation>
    </message>
</context>
<context>
    <name>CDlgUpgrading</name>
    <message>
        <source>What&apos;s New</source>
        <translation>Novedades</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>%1 new revision availabled!</source>
        <translation>¡Hay una nueva versión de %1 disponible!</translation>
    </message>
</context>
<context>
    <name>CEngineDS</name>
    <message>
        <source>Cannot open: not a regular file</source>
        <translation>No se puede abrir: no es un archivo normal</translation>
    </message>
    <message>
        <source>Cannot open: file not found</source>
        <translation>No se puede abrir: archivo no encontrado</translation>
    </message>
    <message>
        <source>Connection failed: %1</source>
        <translation>Error de conexión: %1</translation>
    </message>
    <message>
        <source>Cannot open: %1</source>
        <translation>No se puede abrir: %1</translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>no se puede leer el archivo</translation>
    </message>
    <message>
        <source>Cannot play: the player could not start it</source>
        <translation>No se puede reproducir: el reproductor no pudo iniciarlo</translation>
    </message>
</context>
<context>
    <name>CListCtrlApp</name>
    <message>
        <source>Title</source>
        <translation>Título</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duración</translation>
    </message>
</context>
<context>
    <name>CMainMenu</name>
    <message>
        <source>&amp;Default Aspect Ratio</source>
        <translation>Relación de aspecto &amp;predeterminada</translation>
    </message>
    <message>
        <source>&amp;Stretch to Fit Window</source>
        <translation>&amp;Estirar hasta llenar la ventana</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>Window Size &amp;Fixed</source>
        <translation>Tamaño de ventana &amp;fijo</translation>
    </message>
    <message>
        <source>Window Size Fit To &amp;Source</source>
        <translation>Ajustar la ventana al &amp;origen</translation>
    </message>
    <message>
        <source>Next &amp;Frame	.</source>
        <translation>&amp;Siguiente fotograma	.</translation>
    </message>
    <message>
        <source>Pre&amp;vious Frame	,</source>
        <translation>Fotograma &amp;anterior	,</translation>
    </message>
    <message>
        <source>A-B &amp;Loop	L</source>
        <translation>&amp;Bucle A-B	L</translation>
    </message>
    <message>
        <source>Dubbing %1</source>
        <translation>Pista de audio %1</translation>
    </message>
    <message>
        <source>&amp;No Internal Subtitle</source>
        <translation>&amp;Sin subtítulo interno</translation>
    </message>
    <message>
        <source>Subtitle %1</source>
        <translation>Subtítulo %1</translation>
    </message>
    <message>
        <source>&amp;No External Subtitle</source>
        <translation>Si&amp;n subtítulo externo</translation>
    </message>
    <message>
        <source>&amp;Auto</source>
        <translation>&amp;Automática</translation>
    </message>
    <message>
        <source>&amp;Encoding</source>
        <translation>&amp;Codificación</translation>
    </message>
    <message>
        <source>&amp;Load External Subtitle...</source>
        <translation>Ca&amp;rgar subtítulo externo...</translation>
    </message>
    <message>
        <source>A&amp;bout %1</source>
        <translation>&amp;Acerca de %1</translation>
    </message>
    <message>
        <source>Online F&amp;eedback</source>
        <translation>&amp;Comentarios en línea</translation>
    </message>
    <message>
        <source>Online &amp;Manual</source>
        <translation>&amp;Manual en línea</translation>
    </message>
    <message>
        <source>Media &amp;Info</source>
        <translation>&amp;Información del medio</translation>
    </message>
    <message>
        <source>&amp;New Playlist</source>
        <translation>&amp;Nueva lista de reproducción</translation>
    </message>
    <message>
        <source>&amp;Open Playlist</source>
        <translation>&amp;Abrir lista de reproducción</translation>
    </message>
    <message>
        <source>&amp;Save Playlist As...</source>
        <translation>&amp;Guardar lista como...</translation>
    </message>
    <message>
        <source>&amp;Default Playlist</source>
        <translation>Lista &amp;predeterminada</translation>
    </message>
    <message>
        <source>Add &amp;Files</source>
        <translation>Añadir &amp;archivos</translation>
    </message>
    <message>
        <source>Add &amp;Playlists</source>
        <translation>Añadir &amp;listas de reproducción</translation>
    </message>
    <message>
        <source>Add Fol&amp;der</source>
        <translation>Añadir &amp;carpeta</translation>
    </message>
    <message>
        <source>Delete &amp;Selected</source>
        <translation>Eliminar &amp;seleccionados</translation>
    </message>
    <message>
        <source>Delete &amp;All(Clear)</source>
        <translation>Eliminar &amp;todo (vaciar)</translation>
    </message>
    <message>
        <source>Single File Once</source>
        <translation>Un archivo una vez</translation>
    </message>
    <message>
        <source>Single File Loop</source>
        <translation>Repetir un archivo</translation>
    </message>
    <message>
        <source>Playlist Once</source>
        <translation>Lista una vez</translation>
    </message>
    <message>
        <source>Playlist Loop</source>
        <translation>Repetir la lista</translation>
    </message>
    <message>
        <source>Playlist Shuffle</source>
        <translation>Lista en orden aleatorio</translation>
    </message>
    <message>
        <source>Sort by &amp;Title</source>
        <translation>Ordenar por tít&amp;ulo</translation>
    </message>
    <message>
        <source>Sort by File &amp;Size</source>
        <translation>Ordenar por tama&amp;ño</translation>
    </message>
    <message>
        <source>Sort by &amp;Create Time</source>
        <translation>Ordenar por fecha de c&amp;reación</translation>
    </message>
    <message>
        <source>Sort by &amp;Add Time</source>
        <translation>Ordenar por fecha de a&amp;dición</translation>
    </message>
    <message>
        <source>Sort by &amp;Last Access Time</source>
        <translation>Ordenar por últi&amp;mo acceso</translation>
    </message>
    <message>
        <source>&amp;Shuffle</source>
        <translation>Me&amp;zclar</translation>
    </message>
    <message>
        <source>Open &amp;File...</source>
        <translation>Abrir &amp;archivo...</translation>
    </message>
    <message>
        <source>Open &amp;URL...</source>
        <translation>Abrir &amp;URL...</translation>
    </message>
    <message>
        <source>S&amp;tay on Top</source>
        <translation>Sie&amp;mpre encima</translation>
    </message>
    <message>
        <source>N&amp;ormal Window</source>
        <translation>Ventana &amp;normal</translation>
    </message>
    <message>
        <source>F&amp;ull Screen</source>
        <translation>&amp;Pantalla completa</translation>
    </message>
    <message>
        <source>&amp;Video</source>
        <translation>&amp;Vídeo</translation>
    </message>
    <message>
        <source>Play&amp;back</source>
        <translation>&amp;Reproducción</translation>
    </message>
    <message>
        <source>&amp;Chapters</source>
        <translation>&amp;Capítulos</translation>
    </message>
    <message>
        <source>Screens&amp;hot</source>
        <translation>Captura de panta&amp;lla</translation>
    </message>
    <message>
        <source>&amp;Dubbings</source>
        <translation>Pistas de au&amp;dio</translation>
    </message>
    <message>
        <source>Audio Device</source>
        <translation>Dispositivo de audio</translation>
    </message>
    <message>
        <source>&amp;Subtitle</source>
        <translation>Su&amp;btítulos</translation>
    </message>
    <message>
        <source>&amp;Skins</source>
        <translation>&amp;Temas</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>A&amp;yuda</translation>
    </message>
    <message>
        <source>&amp;Option</source>
        <translation>&amp;Opciones</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Sound &amp;Later (+100 ms)	Ctrl++</source>
        <translation>Sonido más &amp;tarde (+100 ms)	Ctrl++</translation>
    </message>
    <message>
        <source>Sound &amp;Earlier (-100 ms)	Ctrl+-</source>
        <translation>Sonido más &amp;pronto (-100 ms)	Ctrl+-</translation>
    </message>
    <message>
        <source>&amp;Reset Audio Delay</source>
        <translation>&amp;Restablecer desfase de audio</translation>
    </message>
    <message>
        <source>Subtitles &amp;Later (+100 ms)	X</source>
        <translation>Subtítulos más &amp;tarde (+100 ms)	X</translation>
    </message>
    <message>
        <source>Subtitles &amp;Earlier (-100 ms)	Z</source>
        <translation>Subtítulos más &amp;pronto (-100 ms)	Z</translation>
    </message>
    <message>
        <source>&amp;Reset Subtitle Delay</source>
        <translation>&amp;Restablecer desfase de subtítulos</translation>
    </message>
    <message>
        <source>&amp;Normal speed	Backspace</source>
        <translation>Velocidad &amp;normal	Backspace</translation>
    </message>
    <message>
        <source>Sp&amp;eed</source>
        <translation>V&amp;elocidad</translation>
    </message>
    <message>
        <source>Audio De&amp;lay</source>
        <translation>Des&amp;fase de audio</translation>
    </message>
    <message>
        <source>Subtitle Dela&amp;y</source>
        <translation>Sincroni&amp;zación de subtítulos</translation>
    </message>
</context>
<context>
    <name>CMainWnd</name>
    <message>
        <source>Connection failed: %1</source>
        <translation>Error de conexión: %1</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>error desconocido</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Conectando...</translation>
    </message>
    <message>
        <source>Volume: %1%</source>
        <translation>Volumen: %1 %</translation>
    </message>
    <message>
        <source>Buffering... %1%</source>
        <translation>Almacenando en búfer... %1 %</translation>
    </message>
    <message>
        <source>Mute: on</source>
        <translation>Silencio: activado</translation>
    </message>
    <message>
        <source>Mute: off</source>
        <translation>Silencio: desactivado</translation>
    </message>
    <message>
        <source>The file ends at %1</source>
        <translation>El archivo termina en %1</translation>
    </message>
</context>
<context>
    <name>COpenUrlDialog</name>
    <message>
        <source>Open URL</source>
        <translation>Abrir URL</translation>
    </message>
    <message>
        <source>&amp;Address (http or https):</source>
        <translation>&amp;Dirección (http o https):</translation>
    </message>
</context>
<context>
    <name>CPPagePlayback</name>
    <message>
        <source>&amp;Resume playback where it was left</source>
        <translation>&amp;Reanudar la reproducción donde se dejó</translation>
    </message>
</context>
<context>
    <name>CPPageSubtitle</name>
    <message>
        <source>Smaller Font Size</source>
        <translation>Letra más pequeña</translation>
    </message>
    <message>
        <source>Default Font Size</source>
        <translation>Tamaño de letra predeterminado</translation>
    </message>
    <message>
        <source>Bigger Font Size</source>
        <translation>Letra más grande</translation>
    </message>
    <message>
        <source>No Border</source>
        <translation>Sin borde</translation>
    </message>
    <message>
        <source>Thinner Border</source>
        <translation>Borde más fino</translation>
    </message>
    <message>
        <source>Default Border</source>
        <translation>Borde predeterminado</translation>
    </message>
    <message>
        <source>Thicker Border</source>
        <translation>Borde más grueso</translation>
    </message>
    <message>
        <source>Subtitle Styles</source>
        <translation>Estilo de los subtítulos</translation>
    </message>
    <message>
        <source>&amp;Primary Text:</source>
        <translation>Texto &amp;principal:</translation>
    </message>
    <message>
        <source>&amp;Secondary Text:</source>
        <translation>Texto &amp;secundario:</translation>
    </message>
    <message>
        <source>&amp;Offline:</source>
        <translation>&amp;Contorno:</translation>
    </message>
    <message>
        <source>S&amp;hadow:</source>
        <translation>S&amp;ombra:</translation>
    </message>
    <message>
        <source>&amp;Apply my style to styled subtitles too</source>
        <translation>&amp;Aplicar mi estilo también a los subtítulos con estilo propio</translation>
    </message>
</context>
<context>
    <name>CPSheetOption</name>
    <message>
        <source>Option</source>
        <translation>Opciones</translation>
    </message>
    <message>
        <source>Subtitle</source>
        <translation>Subtítulos</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Reproducción</translation>
    </message>
</context>
<context>
    <name>CPlayerCommands</name>
    <message>
        <source>A-B loop: A %1</source>
        <translation>Bucle A-B: A %1</translation>
    </message>
    <message>
        <source>A-B loop: %1 - %2</source>
        <translation>Bucle A-B: %1 - %2</translation>
    </message>
    <message>
        <source>A-B loop: off</source>
        <translation>Bucle A-B: desactivado</translation>
    </message>
    <message>
        <source>Speed: %1x</source>
        <translation>Velocidad: %1x</translation>
    </message>
    <message>
        <source>Subtitle delay: %1</source>
        <translation>Desfase de subtítulos: %1</translation>
    </message>
    <message>
        <source>Audio delay: %1 (sound later)</source>
        <translation>Desfase de audio: %1 (sonido más tarde)</translation>
    </message>
    <message>
        <source>Audio delay: %1 (sound earlier)</source>
        <translation>Desfase de audio: %1 (sonido más pronto)</translation>
    </message>
    <message>
        <source>Audio delay: %1</source>
        <translation>Desfase de audio: %1</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>PlaylistFilters</name>
    <message>
        <source>All Media</source>
        <translation>Todos los archivos multimedia</translation>
    </message>
    <message>
        <source>All Video</source>
        <translation>Todos los vídeos</translation>
    </message>
    <message>
        <source>All Audio</source>
        <translation>Todos los audios</translation>
    </message>
    <message>
        <source>Playlists</source>
        <translation>Listas de reproducción</translation>
    </message>
    <message>
        <source>M3U8 Playlists</source>
        <translation>Listas de reproducción M3U8</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Subtítulos</translation>
    </message>
    <message>
        <source>All File(*.*)</source>
        <translation>Todos los archivos (*.*)</translation>
    </message>
</context>
<context>
    <name>Screenshot</name>
    <message>
        <source>Screenshot failed: %1</source>
        <translation>Error en la captura: %1</translation>
    </message>
    <message>
        <source>Screenshot: %1</source>
        <translation>Captura: %1</translation>
    </message>
    <message>
        <source>the picture could not be converted</source>
        <translation>no se pudo convertir la imagen</translation>
    </message>
    <message>
        <source>the picture could not be encoded</source>
        <translation>no se pudo codificar la imagen</translation>
    </message>
    <message>
        <source>no pictures folder</source>
        <translation>no hay carpeta de imágenes</translation>
    </message>
    <message>
        <source>no free file name</source>
        <translation>no hay ningún nombre de archivo libre</translation>
    </message>
</context>
<context>
    <name>SkinControls</name>
    <message>
        <source>Play</source>
        <translation>Reproducir</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Previous File</source>
        <translation>Archivo anterior</translation>
    </message>
    <message>
        <source>Next File</source>
        <translation>Archivo siguiente</translation>
    </message>
    <message>
        <source>Open Files</source>
        <translation>Abrir archivos</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Silenciar</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volumen</translation>
    </message>
    <message>
        <source>Seek</source>
        <translation>Posición</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Tiempo</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Main Menu</source>
        <translation>Menú principal</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimizar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Open Playlist</source>
        <translation>Abrir lista de reproducción</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>Añadir archivos</translation>
    </message>
    <message>
        <source>Delete Files</source>
        <translation>Quitar archivos</translation>
    </message>
    <message>
        <source>Loop Mode</source>
        <translation>Modo de repetición</translation>
    </message>
    <message>
        <source>Sort Mode</source>
        <translation>Ordenación</translation>
    </message>
    <message>
        <source>Split windows</source>
        <translation>Dividir la ventana</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Título</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Vídeo</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Lista de reproducción</translation>
    </message>
    <message>
        <source>Hide Playlist</source>
        <translation>Ocultar la lista de reproducción</translation>
    </message>
</context>
</TS>
