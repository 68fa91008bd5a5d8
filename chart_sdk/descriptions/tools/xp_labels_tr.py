# Attribute labels of the other four languages: English|French|Spanish|German|Italian.
LABELS = """
Beacon shape|Forme de la balise|Forma de la baliza|Bakenform|Forma della meda
Buoy shape|Forme de la bouée|Forma de la boya|Tonnenform|Forma della boa
Building shape|Forme du bâtiment|Forma del edificio|Gebäudeform|Forma dell'edificio
Buried depth|Profondeur d'enfouissement|Profundidad de enterramiento|Eingrabtiefe|Profondità di interramento
Call sign|Indicatif d'appel|Indicativo de llamada|Rufzeichen|Nominativo
Category of Tidal stream|Catégorie de courant de marée|Categoría de corriente de marea|Art des Gezeitenstroms|Categoria di corrente di marea
Category of anchorage|Catégorie de mouillage|Categoría de fondeadero|Art des Ankerplatzes|Categoria di ancoraggio
Category of airport/airfield|Catégorie d'aéroport/aérodrome|Categoría de aeropuerto/aeródromo|Art des Flughafens/Flugplatzes|Categoria di aeroporto/aerodromo
Category of bridge|Catégorie de pont|Categoría de puente|Art der Brücke|Categoria di ponte
Category of built-up area|Catégorie de zone bâtie|Categoría de zona urbanizada|Art des bebauten Gebiets|Categoria di area edificata
Category of cardinal mark|Catégorie de marque cardinale|Categoría de marca cardinal|Art des Kardinalzeichens|Categoria di segnale cardinale
Category of canal|Catégorie de canal|Categoría de canal|Art des Kanals|Categoria di canale
Category of cable|Catégorie de câble|Categoría de cable|Art des Kabels|Categoria di cavo
Category of checkpoint|Catégorie de point de contrôle|Categoría de puesto de control|Art des Kontrollpunkts|Categoria di posto di controllo
Category of coastline|Catégorie de trait de côte|Categoría de línea de costa|Art der Küstenlinie|Categoria di linea di costa
Category of conveyor|Catégorie de convoyeur|Categoría de cinta transportadora|Art des Förderbands|Categoria di nastro trasportatore
Category of coverage|Catégorie de couverture|Categoría de cobertura|Art der Abdeckung|Categoria di copertura
Category of crane|Catégorie de grue|Categoría de grúa|Art des Krans|Categoria di gru
Category of control point|Catégorie de point de contrôle|Categoría de punto de control|Art des Festpunkts|Categoria di punto di controllo
Category of dam|Catégorie de barrage|Categoría de presa|Art des Staudamms|Categoria di diga
Category of distance mark|Catégorie de marque de distance|Categoría de marca de distancia|Art der Entfernungsmarke|Categoria di segnale di distanza
Category of dock|Catégorie de bassin|Categoría de dársena|Art des Docks|Categoria di darsena
Category of dumping ground|Catégorie de zone de dépôt|Categoría de zona de vertidos|Art des Verklappungsgebiets|Categoria di zona di scarico
Category of fishing  facility|Catégorie d'installation de pêche|Categoría de instalación pesquera|Art der Fischereianlage|Categoria di impianto di pesca
Category of fence/wall|Catégorie de clôture/mur|Categoría de valla/muro|Art des Zauns/der Mauer|Categoria di recinto/muro
Category of fog signal|Catégorie de signal de brume|Categoría de señal de niebla|Art des Nebelsignals|Categoria di segnale da nebbia
Category of fortified structure|Catégorie d'ouvrage fortifié|Categoría de fortificación|Art der Befestigung|Categoria di fortificazione
Category of ferry|Catégorie de bac|Categoría de transbordador|Art der Fähre|Categoria di traghetto
Category of gate|Catégorie de porte|Categoría de compuerta|Art des Tors|Categoria di porta
Category of harbour facility|Catégorie d'installation portuaire|Categoría de instalación portuaria|Art der Hafenanlage|Categoria di impianto portuale
Category of hulk|Catégorie de ponton|Categoría de pontón|Art des Hulks|Categoria di pontone
Category of ice|Catégorie de glace|Categoría de hielo|Art des Eises|Categoria di ghiaccio
Category of installation buoy|Catégorie de bouée d'installation|Categoría de boya de instalación|Art der Anlagentonne|Categoria di boa di installazione
Category of lateral mark|Catégorie de marque latérale|Categoría de marca lateral|Art des Lateralzeichens|Categoria di segnale laterale
Category of light|Catégorie de feu|Categoría de luz|Art des Feuers|Categoria di luce
Category of landmark|Catégorie d'amer|Categoría de marca en tierra|Art der Landmarke|Categoria di punto cospicuo
Category of land region|Catégorie de région terrestre|Categoría de región terrestre|Art der Landregion|Categoria di regione terrestre
Category of marine farm/culture|Catégorie de ferme marine|Categoría de acuicultura|Art der Aquakultur|Categoria di allevamento marino
Category of mooring/warping facility|Catégorie d'installation d'amarrage|Categoría de instalación de amarre|Art der Festmacheinrichtung|Categoria di impianto di ormeggio
Category of military practice area|Catégorie de zone d'exercices militaires|Categoría de zona de ejercicios militares|Art des militärischen Übungsgebiets|Categoria di zona di esercitazioni militari
Category of navigation line|Catégorie de ligne de navigation|Categoría de línea de navegación|Art der Leitlinie|Categoria di linea di navigazione
Category of obstruction|Catégorie d'obstruction|Categoría de obstrucción|Art des Hindernisses|Categoria di ostruzione
Category of offshore platform|Catégorie de plate-forme en mer|Categoría de plataforma marina|Art der Offshore-Plattform|Categoria di piattaforma offshore
Category of oil barrier|Catégorie de barrage anti-pollution|Categoría de barrera de contención|Art der Ölsperre|Categoria di barriera antinquinamento
Category of pilot boarding place|Catégorie de lieu d'embarquement du pilote|Categoría de punto de embarque del práctico|Art des Lotsenversetzpunkts|Categoria di punto d'imbarco del pilota
Category of pipeline / pipe|Catégorie de conduite|Categoría de tubería|Art der Rohrleitung|Categoria di condotta
Category of pile|Catégorie de pieu|Categoría de pilote|Art des Pfahls|Categoria di palo
Category of production area|Catégorie de zone de production|Categoría de zona de producción|Art des Produktionsgebiets|Categoria di zona di produzione
Category of pylon|Catégorie de pylône|Categoría de pilón|Art des Masts|Categoria di pilone
Category of quality of data|Catégorie de qualité des données|Categoría de calidad de los datos|Art der Datenqualität|Categoria di qualità dei dati
Category of radar station|Catégorie de station radar|Categoría de estación de radar|Art der Radarstation|Categoria di stazione radar
Category of restricted area|Catégorie de zone réglementée|Categoría de zona restringida|Art des Sperrgebiets|Categoria di zona regolamentata
Category of radio station|Catégorie de station radio|Categoría de estación de radio|Art der Funkstation|Categoria di stazione radio
Category of rescue station|Catégorie de station de sauvetage|Categoría de estación de salvamento|Art der Rettungsstation|Categoria di stazione di soccorso
Category of radar transponder beacon|Catégorie de balise répondeuse radar|Categoría de baliza respondedora de radar|Art der Radarantwortbake|Categoria di radarfaro
Category of runway|Catégorie de piste|Categoría de pista|Art der Start- und Landebahn|Categoria di pista
Category of small craft facility|Catégorie d'installation pour petites embarcations|Categoría de instalación para embarcaciones menores|Art der Sportbootanlage|Categoria di impianto per piccole imbarcazioni
Category of sea area|Catégorie de zone maritime|Categoría de zona marítima|Art des Seegebiets|Categoria di area marina
Category of silo/tank|Catégorie de silo/réservoir|Categoría de silo/tanque|Art des Silos/Tanks|Categoria di silo/serbatoio
Category of signal station, traffic|Catégorie de station de signalisation du trafic|Categoría de estación de señales de tráfico|Art der Verkehrssignalstelle|Categoria di stazione di segnalazione del traffico
Category of signal station, warning|Catégorie de station de signalisation d'alerte|Categoría de estación de señales de aviso|Art der Warnsignalstelle|Categoria di stazione di segnalazione di pericolo
Category of shoreline construction|Catégorie d'ouvrage côtier|Categoría de construcción costera|Art des Uferbauwerks|Categoria di opera costiera
Category of slope|Catégorie de pente|Categoría de pendiente|Art des Hangs|Categoria di pendio
Category of special purpose mark|Catégorie de marque spéciale|Categoría de marca especial|Art des Sonderzeichens|Categoria di segnale speciale
Category of recommended track|Catégorie de route recommandée|Categoría de derrota recomendada|Art des empfohlenen Kurses|Categoria di rotta raccomandata
Category of Traffic Separation Scheme|Catégorie de dispositif de séparation du trafic|Categoría de dispositivo de separación del tráfico|Art des Verkehrstrennungsgebiets|Categoria di schema di separazione del traffico
Category of vegetation|Catégorie de végétation|Categoría de vegetación|Art der Vegetation|Categoria di vegetazione
Category of water turbulence|Catégorie de remous|Categoría de remolinos|Art der Stromwirbel|Categoria di turbolenza
Category of weed/kelp|Catégorie d'algues|Categoría de algas|Art des Seetangs|Categoria di alghe
Category of wreck|Catégorie d'épave|Categoría de naufragio|Art des Wracks|Categoria di relitto
Category of zone of confidence data|Catégorie de zone de confiance des données|Categoría de zona de confianza de los datos|Art der Datenvertrauenszone|Categoria di zona di affidabilità dei dati
Colour pattern|Disposition des couleurs|Disposición de colores|Farbmuster|Disposizione dei colori
Communication channel|Canal de communication|Canal de comunicación|Funkkanal|Canale di comunicazione
Condition|État|Estado|Zustand|Condizione
Conspicuous, Radar|Remarquable au radar|Conspicuo al radar|Radarauffällig|Cospicuo al radar
Conspicuous, visual|Remarquable à vue|Conspicuo a la vista|Sichtauffällig|Cospicuo a vista
Compilation scale|Échelle de compilation|Escala de compilación|Bearbeitungsmaßstab|Scala di compilazione
Current velocity|Vitesse du courant|Velocidad de la corriente|Strömungsgeschwindigkeit|Velocità della corrente
Date end|Date de fin|Fecha de fin|Enddatum|Data di fine
Date start|Date de début|Fecha de inicio|Anfangsdatum|Data di inizio
Depth units|Unités de profondeur|Unidades de profundidad|Tiefeneinheiten|Unità di profondità
Estimated range of transmission|Portée estimée de l'émission|Alcance estimado de la transmisión|Geschätzte Sendereichweite|Portata stimata della trasmissione
Exhibition condition of light|Conditions d'allumage du feu|Condiciones de exhibición de la luz|Betriebsart des Feuers|Condizioni di accensione della luce
Exposition of sounding|Exposition de la sonde|Exposición de la sonda|Lage der Lotung|Esposizione dello scandaglio
Function|Fonction|Función|Funktion|Funzione
Horizontal accuracy|Précision horizontale|Precisión horizontal|Horizontale Genauigkeit|Precisione orizzontale
Horizontal datum|Système géodésique|Datum horizontal|Horizontales Bezugssystem|Datum orizzontale
Horizontal length|Longueur horizontale|Longitud horizontal|Horizontale Länge|Lunghezza orizzontale
Horizontal width|Largeur horizontale|Anchura horizontal|Horizontale Breite|Larghezza orizzontale
Height/length units|Unités de hauteur/longueur|Unidades de altura/longitud|Höhen-/Längeneinheiten|Unità di altezza/lunghezza
Ice factor|Facteur de glace|Factor de hielo|Eisfaktor|Fattore ghiaccio
Information|Information|Información|Information|Informazione
Jurisdiction|Juridiction|Jurisdicción|Hoheitsbereich|Giurisdizione
Lifting capacity|Capacité de levage|Capacidad de elevación|Tragfähigkeit|Capacità di sollevamento
Light visibility|Visibilité du feu|Visibilidad de la luz|Sichtbarkeit des Feuers|Visibilità della luce
Marks navigational - System of|Système de balisage|Sistema de balizamiento|Betonnungssystem|Sistema di segnalamento
Multiplicity of lights|Multiplicité des feux|Multiplicidad de luces|Anzahl der Feuer|Molteplicità delle luci
Nature of construction|Nature de la construction|Naturaleza de la construcción|Bauart|Natura della costruzione
Nationality|Nationalité|Nacionalidad|Nationalität|Nazionalità
Nature of surface - qualifying terms|Nature du fond - qualificatifs|Naturaleza del fondo - calificativos|Bodenbeschaffenheit - Zusätze|Natura del fondo - qualificativi
Nature of surface|Nature du fond|Naturaleza del fondo|Bodenbeschaffenheit|Natura del fondo
Orientation|Orientation|Orientación|Ausrichtung|Orientamento
Periodic date end|Date périodique de fin|Fecha periódica de fin|Periodisches Enddatum|Data periodica di fine
Periodic date start|Date périodique de début|Fecha periódica de inicio|Periodisches Anfangsdatum|Data periodica di inizio
Pilot district|District de pilotage|Distrito de practicaje|Lotsenrevier|Distretto di pilotaggio
Positional Accuracy|Précision de position|Precisión de posición|Positionsgenauigkeit|Precisione di posizione
Product|Produit|Producto|Produkt|Prodotto
Positional accuracy units|Unités de précision de position|Unidades de precisión de posición|Einheiten der Positionsgenauigkeit|Unità di precisione di posizione
Quality of sounding measurement|Qualité de la mesure de sonde|Calidad de la medición de sonda|Qualität der Lotung|Qualità della misura dello scandaglio
Radius|Rayon|Radio|Radius|Raggio
Radar wave length|Longueur d'onde radar|Longitud de onda del radar|Radarwellenlänge|Lunghezza d'onda radar
Restriction|Restriction|Restricción|Beschränkung|Restrizione
Reference year for magnetic variation|Année de référence de la déclinaison|Año de referencia de la declinación|Bezugsjahr der Missweisung|Anno di riferimento della declinazione
Sector limit one|Limite de secteur un|Límite de sector uno|Sektorgrenze eins|Limite di settore uno
Sector limit two|Limite de secteur deux|Límite de sector dos|Sektorgrenze zwei|Limite di settore due
Shift parameters|Paramètres de décalage|Parámetros de desplazamiento|Verschiebungsparameter|Parametri di spostamento
Signal frequency|Fréquence du signal|Frecuencia de la señal|Signalfrequenz|Frequenza del segnale
Signal generation|Génération du signal|Generación de la señal|Signalerzeugung|Generazione del segnale
Signal group|Groupe du signal|Grupo de la señal|Signalgruppe|Gruppo del segnale
Signal sequence|Séquence du signal|Secuencia de la señal|Signalfolge|Sequenza del segnale
Sounding accuracy|Précision de la sonde|Precisión de la sonda|Lotungsgenauigkeit|Precisione dello scandaglio
Status|Statut|Estado|Status|Stato
Survey date - start|Date de levé - début|Fecha del levantamiento - inicio|Vermessungsdatum - Beginn|Data del rilievo - inizio
Survey date - end|Date de levé - fin|Fecha del levantamiento - fin|Vermessungsdatum - Ende|Data del rilievo - fine
Technique of sounding measurement|Technique de mesure de la sonde|Técnica de medición de la sonda|Lotungsverfahren|Tecnica di misura dello scandaglio
Topmark/daymark shape|Forme du voyant/de la marque de jour|Forma de la marca de tope/marca diurna|Form des Toppzeichens/der Tagesmarke|Forma del miraglio/segnale diurno
Traffic flow|Sens du trafic|Flujo del tráfico|Verkehrsfluss|Flusso del traffico
Value of annual change in magnetic variation|Variation annuelle de la déclinaison|Variación anual de la declinación|Jährliche Änderung der Missweisung|Variazione annua della declinazione
Value of depth contour|Valeur de l'isobathe|Valor de la isóbata|Wert der Tiefenlinie|Valore dell'isobata
Value of local magnetic anomaly|Valeur de l'anomalie magnétique locale|Valor de la anomalía magnética local|Wert der örtlichen magnetischen Störung|Valore dell'anomalia magnetica locale
Value of magnetic variation|Valeur de la déclinaison magnétique|Valor de la declinación magnética|Wert der Missweisung|Valore della declinazione magnetica
Value of maximum range|Portée maximale|Alcance máximo|Höchste Tragweite|Portata massima
Vertical accuracy|Précision verticale|Precisión vertical|Vertikale Genauigkeit|Precisione verticale
Vertical clearance, closed|Hauteur libre, fermé|Altura libre, cerrado|Durchfahrtshöhe, geschlossen|Altezza libera, chiuso
Vertical clearance, open|Hauteur libre, ouvert|Altura libre, abierto|Durchfahrtshöhe, geöffnet|Altezza libera, aperto
Vertical clearance, safe|Hauteur libre de sécurité|Altura libre de seguridad|Sichere Durchfahrtshöhe|Altezza libera di sicurezza
Vertical datum|Référence verticale|Datum vertical|Höhenbezug|Datum verticale
Vertical length|Longueur verticale|Longitud vertical|Vertikale Länge|Lunghezza verticale
Abbreviated characters|Caractères abrégés|Caracteres abreviados|Abgekürzte Zeichen|Caratteri abbreviati
Administrative name|Nom administratif|Nombre administrativo|Verwaltungsname|Nome amministrativo
Administrative type|Type administratif|Tipo administrativo|Verwaltungsart|Tipo amministrativo
Average speed|Vitesse moyenne|Velocidad media|Durchschnittsgeschwindigkeit|Velocità media
Category of building|Catégorie de bâtiment|Categoría de edificio|Art des Gebäudes|Categoria di edificio
Category of man-made feature|Catégorie d'ouvrage artificiel|Categoría de elemento artificial|Art des Bauwerks|Categoria di opera artificiale
Category of road|Catégorie de route|Categoría de carretera|Art der Straße|Categoria di strada
Category of railway|Catégorie de voie ferrée|Categoría de ferrocarril|Art der Eisenbahn|Categoria di ferrovia
Category of street|Catégorie de rue|Categoría de calle|Art der Straße (innerorts)|Categoria di via
Category of transport|Catégorie de transport|Categoría de transporte|Art des Verkehrs|Categoria di trasporto
Closed days end|Fin des jours de fermeture|Fin de los días de cierre|Schließtage bis|Fine dei giorni di chiusura
Closed days start|Début des jours de fermeture|Inicio de los días de cierre|Schließtage ab|Inizio dei giorni di chiusura
Display control|Contrôle d'affichage|Control de visualización|Anzeigesteuerung|Controllo di visualizzazione
Ferry type|Type de bac|Tipo de transbordador|Fährart|Tipo di traghetto
Functional road class|Classe fonctionnelle de route|Clase funcional de carretera|Funktionale Straßenklasse|Classe funzionale della strada
Open from|Ouvert à partir de|Abierto desde|Geöffnet ab|Aperto da
Grid number end|Numéro de grille de fin|Número de cuadrícula final|Gitternummer Ende|Numero di griglia finale
Grid number main|Numéro de grille principal|Número de cuadrícula principal|Gitternummer Haupt|Numero di griglia principale
Grid number start|Numéro de grille de début|Número de cuadrícula inicial|Gitternummer Anfang|Numero di griglia iniziale
Toll road|Route à péage|Carretera de peaje|Mautstraße|Strada a pedaggio
Left from number|Premier numéro à gauche|Primer número a la izquierda|Erste Nummer links|Primo numero a sinistra
Left last number|Dernier numéro à gauche|Último número a la izquierda|Letzte Nummer links|Ultimo numero a sinistra
Left side type|Type du côté gauche|Tipo del lado izquierdo|Art der linken Seite|Tipo del lato sinistro
Left postal code|Code postal à gauche|Código postal a la izquierda|Postleitzahl links|Codice postale a sinistra
Left postal code extension|Extension du code postal à gauche|Extensión del código postal a la izquierda|Postleitzahlzusatz links|Estensione del codice postale a sinistra
Negative restriction|Restriction négative|Restricción negativa|Negative Beschränkung|Restrizione negativa
Network class|Classe de réseau|Clase de red|Netzklasse|Classe di rete
Positive restriction|Restriction positive|Restricción positiva|Positive Beschränkung|Restrizione positiva
Road open|Route ouverte|Carretera abierta|Straße offen|Strada aperta
Road unit|Unité routière|Unidad de carretera|Straßeneinheit|Unità stradale
Real length|Longueur réelle|Longitud real|Tatsächliche Länge|Lunghezza reale
Right from number|Premier numéro à droite|Primer número a la derecha|Erste Nummer rechts|Primo numero a destra
Right last number|Dernier numéro à droite|Último número a la derecha|Letzte Nummer rechts|Ultimo numero a destra
Right side type|Type du côté droit|Tipo del lado derecho|Art der rechten Seite|Tipo del lato destro
Right postal code|Code postal à droite|Código postal a la derecha|Postleitzahl rechts|Codice postale a destra
Right postal code extension|Extension du code postal à droite|Extensión del código postal a la derecha|Postleitzahlzusatz rechts|Estensione del codice postale a destra
Source identifier|Identifiant de source|Identificador de fuente|Quellenkennung|Identificatore della fonte
Special restriction|Restriction spéciale|Restricción especial|Sonderbeschränkung|Restrizione speciale
Speed limit|Limitation de vitesse|Límite de velocidad|Geschwindigkeitsbegrenzung|Limite di velocità
Unique identifier|Identifiant unique|Identificador único|Eindeutige Kennung|Identificatore univoco
Way form|Forme de voie|Forma de vía|Wegeform|Forma della via
Attribute 1|Attribut 1|Atributo 1|Attribut 1|Attributo 1
Attribute 2|Attribut 2|Atributo 2|Attribut 2|Attributo 2
GPS accuracy|Précision GPS|Precisión GPS|GPS-Genauigkeit|Precisione GPS
GPS quality|Qualité GPS|Calidad GPS|GPS-Qualität|Qualità GPS
GPS source|Source GPS|Fuente GPS|GPS-Quelle|Fonte GPS
Subcategory|Sous-catégorie|Subcategoría|Unterkategorie|Sottocategoria
Year sunk|Année du naufrage|Año del hundimiento|Untergangsjahr|Anno dell'affondamento
Surname|Nom|Apellido|Nachname|Cognome
Postal code|Code postal|Código postal|Postleitzahl|Codice postale
Brands|Marques|Marcas|Marken|Marchi
Category of service|Catégorie de service|Categoría de servicio|Art des Dienstes|Categoria di servizio
Subcategory of service|Sous-catégorie de service|Subcategoría de servicio|Unterart des Dienstes|Sottocategoria di servizio
Mobile phone number|Numéro de portable|Número de móvil|Mobilnummer|Numero di cellulare
Closed on|Fermé le|Cerrado el|Geschlossen am|Chiuso il
Closing time 1|Heure de fermeture 1|Hora de cierre 1|Schließzeit 1|Orario di chiusura 1
Closing time 2|Heure de fermeture 2|Hora de cierre 2|Schließzeit 2|Orario di chiusura 2
E-mail|Courriel|Correo electrónico|E-Mail|E-mail
Fax number|Numéro de fax|Número de fax|Faxnummer|Numero di fax
Free phone number|Numéro vert|Número gratuito|Gebührenfreie Nummer|Numero verde
Image file|Fichier image|Archivo de imagen|Bilddatei|File immagine
File path|Chemin du fichier|Ruta del archivo|Dateipfad|Percorso del file
Offset x|Décalage x|Desplazamiento x|Versatz x|Scostamento x
Offset y|Décalage y|Desplazamiento y|Versatz y|Scostamento y
Opening time 1|Heure d'ouverture 1|Hora de apertura 1|Öffnungszeit 1|Orario di apertura 1
Opening time 2|Heure d'ouverture 2|Hora de apertura 2|Öffnungszeit 2|Orario di apertura 2
Price list|Liste de prix|Lista de precios|Preisliste|Listino prezzi
Reference name|Nom de référence|Nombre de referencia|Referenzname|Nome di riferimento
Telephone number|Numéro de téléphone|Número de teléfono|Telefonnummer|Numero di telefono
Web site|Site web|Sitio web|Website|Sito web
Street name|Nom de rue|Nombre de la calle|Straßenname|Nome della via
City|Ville|Ciudad|Stadt|Città
County|Comté|Condado|Landkreis|Contea
State|État|Estado|Bundesland|Stato
"""
